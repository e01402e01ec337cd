#include "shell/display_dpi.h"

#include "platform/system_library.h"
#include "shell/display_scale.h"

namespace {

// What Windows 7 and 8 have: one DPI for the whole system, the one fixed
// at sign-in.
unsigned screenLogicalDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 0;
}

// The effective DPI of a monitor, the one its display scale gives it; 0
// where the call is missing or fails.
unsigned monitorDpi(HMONITOR monitor, const DpiCalls& calls) {
    UINT x = 0, y = 0;
    if (!calls.forMonitor || !monitor || FAILED(calls.forMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return 0;
    return x;
}

DpiCalls lookUpDpiCalls() {
    // user32 is loaded in every program with windows, so nothing is searched
    // for; shcore is not one of the Known DLLs and is loaded by full path.
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    DpiCalls calls = {};
    takeSystemCall(user, "GetDpiForWindow", calls.forWindow);
    takeSystemCall(loadSystemLibrary(L"shcore.dll"), "GetDpiForMonitor", calls.forMonitor);
    takeSystemCall(user, "GetSystemMetricsForDpi", calls.metricForDpi);
    takeSystemCall(user, "GetThreadDpiAwarenessContext", calls.threadContext);
    takeSystemCall(user, "SetThreadDpiAwarenessContext", calls.setThreadContext);
    takeSystemCall(user, "AreDpiAwarenessContextsEqual", calls.contextsEqual);
    return calls;
}

}  // namespace

const DpiCalls& systemDpiCalls() {
    // Looked up once, on the first ask; shcore stays loaded for the process.
    static const DpiCalls Calls = lookUpDpiCalls();
    return Calls;
}

unsigned windowDpi(HWND window, const DpiCalls& calls) {
    unsigned dpi = calls.forWindow ? calls.forWindow(window) : 0;
    if (!dpi) dpi = monitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), calls);
    if (!dpi) dpi = screenLogicalDpi();
    return usableDpi(dpi);
}

unsigned pointDpi(POINT point, const DpiCalls& calls) {
    unsigned dpi = monitorDpi(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), calls);
    if (!dpi) dpi = screenLogicalDpi();
    return usableDpi(dpi);
}

DPI_AWARENESS_CONTEXT enterDialogDpi(const DpiCalls& calls) {
    if (!calls.threadContext || !calls.setThreadContext || !calls.contextsEqual) return nullptr;
    if (!calls.contextsEqual(calls.threadContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return nullptr;
    return calls.setThreadContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
}

void leaveDialogDpi(DPI_AWARENESS_CONTEXT before, const DpiCalls& calls) {
    if (before && calls.setThreadContext) calls.setThreadContext(before);
}
