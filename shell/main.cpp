// The entry point: sets every part up in a fixed order, then runs the one
// loop of the UI thread, which handles window messages and, whenever the
// queue is empty, repaints about every 50 ms so the trace shimmers; between
// them it waits for the next message or repaint, and minimised for a
// message alone.
#include <windows.h>

#include <cstdint>

#include "audio/audio_output.h"
#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "platform/fine_timers.h"
#include "platform/multimedia_calls.h"
#include "platform/system_library.h"
#include "shell/automation_view.h"
#include "shell/idle_repaint.h"
#include "shell/main_window.h"
#include "shell/save_command.h"
#include "shell/waveform_view.h"

namespace {

// timeGetTime, which moves in milliseconds; where winmm cannot be had, the
// tick count, which moves in the system's timer tick.
uint32_t milliseconds() {
    const MultimediaCallTable* calls = multimediaCalls();
    return calls ? calls->timeGetTime() : GetTickCount();
}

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
        } else if (IsIconic(MainWindow.window)) {
            // A minimised window shows nothing, so it is not drawn; restoring
            // it paints it at once (the window procedure's WM_SIZE).
            waitForMessageOrTime(INFINITE);
        } else if (idleRepaintDue(milliseconds(), lastTick)) {
            lastTick = milliseconds();
            renderFrame();
        } else {
            waitForMessageOrTime(idleRepaintWaitMs(milliseconds(), lastTick));
        }
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showState) {
    // First of all: whatever a system library loads from here on by a bare
    // name comes from the system folder, never from the program's folder.
    narrowLibrarySearch();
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
    return exitCode;
}
