// Where the trace's 441 points lie and how high, and which draws shade
// each of its segments, apart from GDI.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/sample_generator.h"
#include "shell/trace_geometry.h"
#include "tests/scripted_random.h"

namespace {

constexpr long DrawsPerFrame = 3 * 440;

// Differs from draw to draw and spans the whole range, ends included.
int spreadScript(long i) { return static_cast<int>((i * 7919 + (i % 3) * 32767) % 32768); }

double Sound[SampleCount];

}  // namespace

bool operator==(const ScreenPoint& a, const ScreenPoint& b) { return a.x == b.x && a.y == b.y; }
std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) { return out << "(" << p.x << ", " << p.y << ")"; }

TEST(TraceGeometry, PointsRunTwoPerColumnFrom43To263) {
    for (int n = 0; n < SampleCount; ++n) Sound[n] = 0.0;
    TracePlan plan;
    planTrace(Sound, &plan);

    EXPECT_EQ(plan.start.x, 45);
    const int firstXs[] = {43, 44, 44, 45, 45, 46, 46};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(plan.ends[i].x, firstXs[i]) << "point " << i + 1;
    EXPECT_EQ(plan.ends[438].x, 262);
    EXPECT_EQ(plan.ends[439].x, 263);
    for (int a = 1; a <= 440; ++a) ASSERT_EQ(plan.ends[a - 1].x, 43 + a / 2) << "point " << a;
    for (int a = 1; a <= 440; ++a) ASSERT_EQ(plan.ends[a - 1].y, 135) << "point " << a;
    EXPECT_EQ(plan.start.y, 135);
}

struct ValueCase {
    double value;
    int y;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.value << " -> y " << c.y; }

class TraceHeight : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TraceHeight, TruncatesSixtyTimesTheValueAboveTheBaseline) {
    EXPECT_EQ(traceY(GetParam().value), GetParam().y);
}

INSTANTIATE_TEST_SUITE_P(Values, TraceHeight,
                         ::testing::Values(ValueCase{0.0, 135}, ValueCase{0.42, 160}, ValueCase{-0.42, 109},
                                           ValueCase{0.4, 159},    // 159.0 exactly
                                           ValueCase{0.0166, 135},  // 135.996
                                           ValueCase{-0.0001, 134}, ValueCase{-0.0166, 134},  // 134.004
                                           ValueCase{-0.017, 133}, ValueCase{1.0, 195}, ValueCase{-1.0, 75}));

TEST(TraceGeometry, TakesEveryHundredthSampleFromTheFirstTo44000) {
    // Samples the trace must use sit at one height, all others at another,
    // so a point taken from the wrong sample shows at the wrong height.
    for (int n = 0; n < SampleCount; ++n) Sound[n] = (n % 100 == 0) ? -0.25 : 0.25;
    for (int n = 44001; n < SampleCount; ++n) Sound[n] = 0.42;
    Sound[0] = 0.125;
    Sound[44000] = -0.42;
    TracePlan plan;
    planTrace(Sound, &plan);

    EXPECT_EQ(plan.start.y, 142);
    for (int a = 1; a < 440; ++a) ASSERT_EQ(plan.ends[a - 1].y, 120) << "point " << a;
    EXPECT_EQ(plan.ends[439].y, 109);
}

TEST(TraceGeometry, GeneratedSoundIsDrawnAtItsOwnHeights) {
    scriptDraws(spreadScript);
    generateSample();
    TracePlan plan;
    planTrace(SampleBuffer, &plan);

    EXPECT_EQ(plan.start, (ScreenPoint{45, static_cast<int>(60 * SampleBuffer[0] + 135)}));
    for (int a = 1; a <= 440; ++a) {
        const ScreenPoint expected = {static_cast<int>(0.5 * a + 43), static_cast<int>(60 * SampleBuffer[100 * a] + 135)};
        ASSERT_EQ(plan.ends[a - 1], expected) << "point " << a;
        ASSERT_GE(expected.y, 109);
        ASSERT_LE(expected.y, 160);
    }
}

struct ColourCase {
    const char* name;
    int red, green, blue;  // the three draws, in order
    TraceColour expected;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << "draws " << c.red << ", " << c.green << ", " << c.blue;
}

class TraceShade : public ::testing::TestWithParam<ColourCase> {};

const ColourCase* CurrentColourCase;
int colourCaseScript(long i) {
    const int draws[] = {CurrentColourCase->red, CurrentColourCase->green, CurrentColourCase->blue};
    return draws[i % 3];
}

TEST_P(TraceShade, DrawsRedThenGreenThenBlue) {
    CurrentColourCase = &GetParam();
    scriptDraws(colourCaseScript);
    const TraceColour colour = drawTraceColour();
    EXPECT_EQ(drawsTaken(), 3);
    EXPECT_EQ(colour.red, GetParam().expected.red);
    EXPECT_EQ(colour.green, GetParam().expected.green);
    EXPECT_EQ(colour.blue, GetParam().expected.blue);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, TraceShade,
    ::testing::Values(ColourCase{"lowest", 0, 0, 0, {0, 50, 0}},
                      ColourCase{"highest", 32767, 32767, 32767, {10, 106, 30}},
                      ColourCase{"onlyRedHigh", 32767, 0, 0, {10, 50, 0}},
                      ColourCase{"onlyGreenHigh", 0, 32767, 0, {0, 106, 0}},
                      ColourCase{"onlyBlueHigh", 0, 0, 32767, {0, 50, 30}},
                      // Just below and just above a step of each component.
                      ColourCase{"belowSteps", 3276, 585, 1092, {0, 50, 0}},
                      ColourCase{"aboveSteps", 3277, 586, 1093, {1, 51, 1}},
                      ColourCase{"middle", 16384, 16384, 16384, {5, 78, 15}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST(TracePlan, EachSegmentTakesTheNextThreeDraws) {
    for (int n = 0; n < SampleCount; ++n) Sound[n] = 0.0;
    scriptDraws(spreadScript);
    TracePlan plan;
    planTrace(Sound, &plan);
    EXPECT_EQ(drawsTaken(), DrawsPerFrame);

    for (int k = 0; k < 440; ++k) {
        const int red = static_cast<int>(spreadScript(3 * k) * 10.0 / 32767);
        const int green = static_cast<int>(50 + spreadScript(3 * k + 1) * 56.0 / 32767);
        const int blue = static_cast<int>(spreadScript(3 * k + 2) * 30.0 / 32767);
        ASSERT_EQ(plan.colours[k].red, red) << "segment " << k + 1;
        ASSERT_EQ(plan.colours[k].green, green) << "segment " << k + 1;
        ASSERT_EQ(plan.colours[k].blue, blue) << "segment " << k + 1;
    }
}
