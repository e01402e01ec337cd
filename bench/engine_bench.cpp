// The cost of one generation beside its floor, a bare loop of the same 44100
// sines, and the cost of the export's sample conversion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "engine/wav_exporter.h"
#include "engine/wide_file.h"

namespace {

double Sines[SampleCount];
int16_t Converted[SampleCount];

void generation(benchmark::State& state) {
    seedRandom(1);
    for (auto _ : state) {
        generateSample();
        benchmark::DoNotOptimize(SampleBuffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SampleCount);
}

void bareSineLoop(benchmark::State& state) {
    double step = 0.0137;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step);
        for (int n = 0; n < SampleCount; ++n) Sines[n] = std::sin(step * n);
        benchmark::DoNotOptimize(Sines);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SampleCount);
}

void exportConversion(benchmark::State& state) {
    seedRandom(1);
    generateSample();
    for (auto _ : state) {
        for (int n = 0; n < SampleCount; ++n) Converted[n] = wavSampleValue(SampleBuffer[n]);
        benchmark::DoNotOptimize(Converted);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SampleCount);
}

// A file in memory, so the disk's own speed stays out of the figure; the
// export refuses a device such as /dev/null as its destination.
const wchar_t MemoryFile[] = L"/dev/shm/zinnetar-engine-bench.wav";

void wholeExportToMemoryFile(benchmark::State& state) {
    seedRandom(1);
    generateSample();
    for (auto _ : state) benchmark::DoNotOptimize(writeWavFile(MemoryFile));
    if (writeWavFile(MemoryFile) != WavWritten) state.SkipWithError("the export wrote no file");
    removeWideFile(MemoryFile);
}

}  // namespace

BENCHMARK(generation)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareSineLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(exportConversion)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeExportToMemoryFile)->Unit(benchmark::kMicrosecond);
