#include "engine/sample_generator.h"

#include <cmath>

#include "engine/random_source.h"

namespace {
constexpr double ToneAmplitude = 0.4;
constexpr double NoiseSpan = 0.02;          // noise is uniform over -NoiseSpan..+NoiseSpan
constexpr int FadeLength = 100;             // samples of linear fade-out at the end
constexpr double FadeStep = 0.01;           // gain step per faded sample
}  // namespace

double SampleBuffer[SampleCount];
SampleGeneratorState SampleGenerator;

void clearSample() {
    for (double& s : SampleBuffer) s = 0.0;
}

void generateSample() {
    SampleGenerator.pitchFactor = randomRange(1.0, 2.0);
    SampleGenerator.noiseLevel = randomRange(0.0, 1.0);

    const double phaseStep = SampleGenerator.pitchFactor * PhaseStepPerPitch;
    for (int n = 0; n < SampleCount; ++n) {
        // The draw comes before the sine so that draw n belongs to sample n.
        const double noise = randomRange(NoiseSpan, -NoiseSpan);
        SampleBuffer[n] = std::sin(phaseStep * n) * ToneAmplitude + SampleGenerator.noiseLevel * noise;
    }

    for (int k = 0; k < FadeLength; ++k) {
        SampleBuffer[SampleCount - 1 - k] *= k * FadeStep;
    }
}
