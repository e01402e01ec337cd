// The generator's formulas draw by draw (with scripted draws), a cleared
// sample is silence, the boundary draws, and the fade of the last hundred
// samples.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/sample_generator.h"
#include "tests/scripted_random.h"

namespace {

constexpr double SampleMaxMagnitude = 0.42;  // the loudest a generated sample may be: 0.4 of tone and 0.02 of noise

constexpr long DrawsPerGeneration = 2 + SampleCount;

int rampScript(long i) { return static_cast<int>((i * 7919 + 13) % 32768); }
int allZeroScript(long) { return 0; }
int allMaxScript(long) { return 32767; }
int alternatingScript(long i) { return (i % 2) ? 32767 : 0; }
int maxPitchNoNoiseScript(long i) { return i == 0 ? 32767 : (i == 1 ? 0 : rampScript(i)); }

// The sound written out from the formulas of the design, draw by draw.
void expectedSound(DrawScript script, double* out) {
    const double pitch = script(0) / 32767.0 + 1.0;
    const double level = script(1) * 1.0 / 32767.0;
    for (int n = 0; n < SampleCount; ++n) {
        const double noise = 0.02 - script(2 + n) * 0.04 / 32767.0;
        out[n] = std::sin(pitch * 0.01 * n) * 0.4 + level * noise;
    }
    for (int k = 0; k < 100; ++k) out[44099 - k] *= k * 0.01;
}

double Expected[SampleCount];

}  // namespace

TEST(SampleBuffer, ClearedSampleIsSilence) {
    scriptDraws(rampScript);
    generateSample();
    clearSample();
    for (int n = 0; n < SampleCount; ++n) ASSERT_EQ(SampleBuffer[n], 0.0) << "sample " << n;
}

struct ScriptCase {
    const char* name;
    DrawScript script;
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class GenerateSample : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(GenerateSample, FollowsTheFormulasDrawByDraw) {
    const DrawScript script = GetParam().script;
    scriptDraws(script);
    generateSample();
    EXPECT_EQ(drawsTaken(), DrawsPerGeneration);

    expectedSound(script, Expected);
    for (int n = 0; n < SampleCount; ++n) ASSERT_NEAR(SampleBuffer[n], Expected[n], 1e-15) << "sample " << n;

    EXPECT_EQ(SampleBuffer[SampleCount - 1], 0.0);
    const double noise0 = 0.02 - script(2) * 0.04 / 32767.0;
    EXPECT_EQ(SampleBuffer[0], SampleGenerator.noiseLevel * noise0);
    for (int n = 0; n < SampleCount; ++n) {
        ASSERT_LE(std::fabs(SampleBuffer[n]), SampleMaxMagnitude) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, GenerateSample,
                         ::testing::Values(ScriptCase{"ramp", rampScript}, ScriptCase{"zeros", allZeroScript},
                                           ScriptCase{"maxima", allMaxScript},
                                           ScriptCase{"alternating", alternatingScript}),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(GenerateSample, BoundaryDrawsGiveTopPitchAndPureSine) {
    scriptDraws(maxPitchNoNoiseScript);
    generateSample();
    EXPECT_EQ(SampleGenerator.pitchFactor, 2.0);
    EXPECT_EQ(SampleGenerator.noiseLevel, 0.0);
    for (int n = 0; n < SampleCount - 100; ++n) {
        ASSERT_EQ(SampleBuffer[n], std::sin(0.02 * n) * 0.4) << "sample " << n;
    }
}

TEST(GenerateSample, FadeScalesOnlyTheLastHundredSamples) {
    scriptDraws(allZeroScript);  // pitch 1.0, no noise: a plain sine to compare against
    generateSample();
    for (int n = 44000 - 5; n < 44000; ++n) EXPECT_EQ(SampleBuffer[n], std::sin(0.01 * n) * 0.4) << "sample " << n;
    EXPECT_EQ(SampleBuffer[44000], std::sin(0.01 * 44000) * 0.4 * 0.99);
    EXPECT_EQ(SampleBuffer[44098], std::sin(0.01 * 44098) * 0.4 * 0.01);
}
