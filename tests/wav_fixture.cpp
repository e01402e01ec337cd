// Writes the WAV file of the sound that a seed generates, plus the sound
// itself as raw doubles and its pitch, for independent readers to check.
// Usage: wav_fixture SEED OUT.wav OUT.f64
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "engine/wav_exporter.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    seedRandom(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
    generateSample();
    wchar_t path[1024];
    std::swprintf(path, 1024, L"%s", argv[2]);
    if (writeWavFile(path) != WavWritten) return 1;
    FILE* raw = std::fopen(argv[3], "wb");
    if (!raw || std::fwrite(SampleBuffer, sizeof(double), SampleCount, raw) != SampleCount) return 1;
    std::fclose(raw);
    std::printf("%.17g\n", SampleGenerator.pitchFactor);
    return 0;
}
