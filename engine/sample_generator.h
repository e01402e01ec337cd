// SampleGenerator: the one current sound, a second of mono samples, and the
// random generator that replaces it.
#pragma once

constexpr int SampleRate = 44100;    // samples per second
constexpr int SampleCount = 44100;   // samples in the one-second sound
constexpr double PhaseStepPerPitch = 0.01;   // radians per sample at pitchFactor 1

// The current sound, s[0] .. s[44099]; written only by generateSample and clearSample.
extern double SampleBuffer[SampleCount];

struct SampleGeneratorState {
    double pitchFactor;  // 1.0..2.0: the sine advances pitchFactor * 0.01 radians per sample
    double noiseLevel;   // 0.0..1.0: scale of the white noise
};
// The parameters of the last generation: the screen reader's value tells
// them in words (describeSound in shell/accessible_faces), and tests read them.
extern SampleGeneratorState SampleGenerator;

// Sets every sample to 0.0: silence, shown as a flat trace.
void clearSample();

// Draws new parameters and one noise value per sample from RandomSource and
// rewrites the whole sound. Playback must be stopped first.
void generateSample();
