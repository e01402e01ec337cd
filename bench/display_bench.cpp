// Time per renderFrame on a real window at each display scale: mean,
// median, 99th percentile and worst over 1,000 frames of one generated
// sound, against the 50 ms between two idle repaints; and the time to make
// the display for a scale (the back buffer and the skin drawn for it), as
// start-up and a move to another monitor pay it. Ratios are to 96 DPI in
// the same run. Run it through bench/display_run.py (it needs a display).
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "shell/display_scale.h"
#include "shell/main_window.h"
#include "shell/waveform_view.h"
#include "tests/display_test_window.h"

namespace {
constexpr int WarmUpFrames = 50;
constexpr int TimedFrames = 1000;
constexpr int TimedPreparations = 9;
constexpr double FramePeriodUs = 50000.0;
constexpr unsigned BenchDpis[] = {96, 120, 144, 192, 288};
double FrameUs[TimedFrames];
double PreparationUs[TimedPreparations];

struct ScaleFigures {
    double frameMean, frameMedian, frameP99, frameWorst, preparationMedian;
};

double microsecondsSince(const LARGE_INTEGER& before) {
    LARGE_INTEGER now, ticksPerSecond;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&ticksPerSecond);
    return (now.QuadPart - before.QuadPart) * 1e6 / ticksPerSecond.QuadPart;
}

ScaleFigures measureAt(unsigned dpi) {
    MainWindow.dpi = dpi;
    SetWindowPos(MainWindow.window, nullptr, 0, 0, screenEdge(MainWindowWidth, dpi), screenEdge(MainWindowHeight, dpi),
                 SWP_NOMOVE | SWP_NOZORDER);
    pumpTestWindow();
    for (double& us : PreparationUs) {
        LARGE_INTEGER before;
        QueryPerformanceCounter(&before);
        scaleDisplay(dpi);
        us = microsecondsSince(before);
    }
    std::sort(PreparationUs, PreparationUs + TimedPreparations);

    for (int i = 0; i < WarmUpFrames; ++i) renderFrame();
    double sum = 0.0;
    for (int i = 0; i < TimedFrames; ++i) {
        LARGE_INTEGER before;
        QueryPerformanceCounter(&before);
        renderFrame();
        FrameUs[i] = microsecondsSince(before);
        sum += FrameUs[i];
        if (i % 64 == 0) pumpTestWindow();
    }
    std::sort(FrameUs, FrameUs + TimedFrames);
    return {sum / TimedFrames, FrameUs[TimedFrames / 2], FrameUs[TimedFrames * 99 / 100 - 1],
            FrameUs[TimedFrames - 1], PreparationUs[TimedPreparations / 2]};
}

}  // namespace

int main() {
    if (!openTestWindow(L"Zinnetar display bench", false)) return 1;
    initDisplay();
    seedRandom(7u);
    generateSample();

    ScaleFigures model = {};
    std::printf("| DPI | frame mean | median | p99 | worst | median vs 96 | p99 of 50 ms | make the display | vs 96 |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (unsigned dpi : BenchDpis) {
        const ScaleFigures f = measureAt(dpi);
        if (dpi == ModelDpi) model = f;
        std::printf("| %u | %.0f us | %.0f us | %.0f us | %.0f us | %.2f | %.1f%% | %.0f us | %.1f |\n", dpi,
                    f.frameMean, f.frameMedian, f.frameP99, f.frameWorst, f.frameMedian / model.frameMedian,
                    100.0 * f.frameP99 / FramePeriodUs, f.preparationMedian,
                    f.preparationMedian / model.preparationMedian);
    }
    return 0;
}
