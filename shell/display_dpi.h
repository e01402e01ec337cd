// DisplayDpi: what the system says the DPI of a screen is, and the DPI
// context the program's dialogs open in. The calls for these came after
// Windows 7 and are looked up, so the program still starts there; each DPI
// answer is held to usableDpi.
#pragma once
#include <windows.h>

#include <shellscalingapi.h>

// The system's DPI calls; each nullptr where the system lacks it. All but
// shcore's GetDpiForMonitor (8.1 on) are user32's, from Windows 10 1607 on.
struct DpiCalls {
    UINT(WINAPI* forWindow)(HWND);                                          // GetDpiForWindow
    HRESULT(WINAPI* forMonitor)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);  // GetDpiForMonitor
    int(WINAPI* metricForDpi)(int, UINT);                                   // GetSystemMetricsForDpi
    DPI_AWARENESS_CONTEXT(WINAPI* threadContext)();                         // GetThreadDpiAwarenessContext
    DPI_AWARENESS_CONTEXT(WINAPI* setThreadContext)(DPI_AWARENESS_CONTEXT);  // SetThreadDpiAwarenessContext
    BOOL(WINAPI* contextsEqual)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);  // AreDpiAwarenessContextsEqual
};

// The calls this system has, looked up once; shcore from the system folder.
const DpiCalls& systemDpiCalls();

// The DPI of the monitor the window stands on: GetDpiForWindow, else its
// monitor's effective DPI (GetDpiForMonitor), else the screen's logical
// pixels per inch (LOGPIXELSX, one DPI for all monitors, as on 7 and 8).
unsigned windowDpi(HWND window, const DpiCalls& calls = systemDpiCalls());

// The DPI of the monitor at a point of the screen (the primary one where
// none is), for a window about to be made there: its effective DPI
// (GetDpiForMonitor), else LOGPIXELSX.
unsigned pointDpi(POINT point, const DpiCalls& calls = systemDpiCalls());

// Before a dialog or message box: a thread that is per-monitor aware of the
// first version (Windows 10 1607, whose dialogs do not follow a monitor's
// DPI) is made system aware, so that Windows scales the dialog for the
// monitor it shows on. The context to give back to leaveDialogDpi; nullptr
// when nothing changed (version 2 from 1703 on scales dialogs itself).
DPI_AWARENESS_CONTEXT enterDialogDpi(const DpiCalls& calls = systemDpiCalls());

// After the dialog: the thread's context as it was before enterDialogDpi.
void leaveDialogDpi(DPI_AWARENESS_CONTEXT before, const DpiCalls& calls = systemDpiCalls());
