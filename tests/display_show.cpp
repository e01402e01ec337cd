// Shows the display as the program does: a generated sound, repainted every
// 50 ms in new shades, for a person to watch or a test to photograph. Ends
// when its window closes or after a minute.
#include <windows.h>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "shell/waveform_view.h"
#include "tests/display_test_window.h"

namespace {
constexpr DWORD FramePeriodMs = 50;
constexpr DWORD ShowForMs = 60000;
constexpr uint32_t ShowSeed = 20240611u;  // always the same sound, so screenshots compare
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!openTestWindow(L"Zinnetar display", true)) return 1;
    initDisplay();
    seedRandom(ShowSeed);
    generateSample();
    renderFrame();
    const DWORD started = GetTickCount();
    DWORD lastFrame = started;
    while (pumpTestWindow() && GetTickCount() - started < ShowForMs) {
        if (GetTickCount() - lastFrame > FramePeriodMs) {
            renderFrame();
            lastFrame = GetTickCount();
        } else {
            Sleep(1);
        }
    }
    return 0;
}
