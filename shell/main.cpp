// The entry point: sets every part up in a fixed order, then runs the one
// loop of the UI thread, which handles window messages and, whenever the
// queue is empty, repaints about every 50 ms so the trace shimmers.
#include <windows.h>

#include <cstdint>

#include "audio/audio_output.h"
#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "shell/fine_timers.h"
#include "shell/idle_repaint.h"
#include "shell/automation_view.h"
#include "shell/main_window.h"
#include "shell/save_command.h"
#include "shell/waveform_view.h"

namespace {

constexpr DWORD IdleSleep = 1;  // ms an idle loop pass gives away instead of spinning

// Returns the exit code the quit message carries.
int runMainLoop() {
    // 0, so the first idle repaint comes as soon as the queue is first empty.
    uint32_t lastTick = 0;
    MSG message;
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else if (!IsIconic(MainWindow.window) && idleRepaintDue(GetTickCount(), lastTick)) {
            // A minimised window shows nothing, so it is not drawn; restoring
            // it paints it at once (the window procedure's WM_SIZE).
            lastTick = GetTickCount();
            renderFrame();
        } else {
            Sleep(IdleSleep);
        }
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showState) {
    MainWindow.instance = instance;
    // Screen readers' calls reach this thread through its message loop.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    clearSample();
    loadAutomationCalls();  // without UI Automation the window answers MSAA alone
    registerMainWindowClass();
    if (!createMainWindow()) return 0;
    applyWindowShape(MainWindow.window, MainWindow.dpi);
    applyWindowIcon(MainWindow.window);
    // This first paint comes before the display exists and draws nothing.
    ShowWindow(MainWindow.window, launchShowState(showState));
    UpdateWindow(MainWindow.window);
    initDisplay();
    // Before the feeder starts: its polls and the loop's idle sleeps are 1 ms
    // sleeps, which Windows otherwise stretches to a whole timer tick.
    beginFineTimers();
    openAudioOutput();  // without a sound device the program simply runs silent
    initSaveDialog();
    renderFrame();
    // Only now: the first frame's colours come from the unseeded sequence,
    // every sound from the seeded one.
    seedRandom(GetTickCount());

    const int exitCode = runMainLoop();
    // An orderly stop instead of leaving it to the end of the process: the
    // feeder thread finishes its pass and the device is reset and closed.
    closeAudioOutput();
    endFineTimers();
    return exitCode;
}
