// Time per renderFrame on a real window: mean, median, 99th percentile and
// worst over 1,000 frames of one generated sound, against the 50 ms between
// two idle repaints. Run it through bench/display_run.py (it needs a display).
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "shell/waveform_view.h"
#include "tests/display_test_window.h"

namespace {
constexpr int WarmUpFrames = 50;
constexpr int TimedFrames = 1000;
constexpr double FramePeriodUs = 50000.0;
double FrameUs[TimedFrames];
}  // namespace

int main() {
    if (!openTestWindow(L"Zinnetar display bench", false)) return 1;
    initDisplay();
    seedRandom(7u);
    generateSample();
    for (int i = 0; i < WarmUpFrames; ++i) renderFrame();

    LARGE_INTEGER ticksPerSecond;
    QueryPerformanceFrequency(&ticksPerSecond);
    double sum = 0.0;
    for (int i = 0; i < TimedFrames; ++i) {
        LARGE_INTEGER before, after;
        QueryPerformanceCounter(&before);
        renderFrame();
        QueryPerformanceCounter(&after);
        FrameUs[i] = (after.QuadPart - before.QuadPart) * 1e6 / ticksPerSecond.QuadPart;
        sum += FrameUs[i];
        if (i % 64 == 0) pumpTestWindow();
    }
    std::sort(FrameUs, FrameUs + TimedFrames);
    const double mean = sum / TimedFrames;
    const double p99 = FrameUs[TimedFrames * 99 / 100 - 1];
    std::printf("renderFrame over %d frames: mean %.0f us, median %.0f us, p99 %.0f us, worst %.0f us\n",
                TimedFrames, mean, FrameUs[TimedFrames / 2], p99, FrameUs[TimedFrames - 1]);
    std::printf("p99 is %.1f%% of the %.0f ms frame period\n", 100.0 * p99 / FramePeriodUs, FramePeriodUs / 1000);
    return 0;
}
