// Where the program learns a screen's DPI, rung by rung: GetDpiForWindow,
// then the monitor's effective DPI from GetDpiForMonitor, then the screen's
// LOGPIXELSX, each newer call standing in as missing as on an older
// Windows (the stand-ins answer DPIs the rig's screen has not, so the rung
// that answered shows); the calls as this system has them, shcore taken
// from the system folder; and the DPI context the dialogs open in.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

#include "shell/display_dpi.h"

namespace {

// What the stand-ins answer and what they were asked.
struct StandIns {
    UINT windowAnswer;
    HRESULT monitorResult;
    UINT monitorAnswer;
    HWND askedWindow;
    HMONITOR askedMonitor;
    int askedType;
    int monitorAsks;
    DPI_AWARENESS_CONTEXT threadContext;
    int contextSets;
};
StandIns Stand = {};

UINT WINAPI standInForWindow(HWND window) {
    Stand.askedWindow = window;
    return Stand.windowAnswer;
}

HRESULT WINAPI standInForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* x, UINT* y) {
    Stand.askedMonitor = monitor;
    Stand.askedType = type;
    ++Stand.monitorAsks;
    *x = *y = Stand.monitorAnswer;
    return Stand.monitorResult;
}

DPI_AWARENESS_CONTEXT WINAPI standInThreadContext() { return Stand.threadContext; }

DPI_AWARENESS_CONTEXT WINAPI standInSetThreadContext(DPI_AWARENESS_CONTEXT context) {
    ++Stand.contextSets;
    const DPI_AWARENESS_CONTEXT before = Stand.threadContext;
    Stand.threadContext = context;
    return before;
}

BOOL WINAPI standInContextsEqual(DPI_AWARENESS_CONTEXT a, DPI_AWARENESS_CONTEXT b) { return a == b; }

unsigned screenLogicalDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<unsigned>(dpi);
}

HWND makeWindow() {
    return CreateWindowExW(0, L"STATIC", L"Zinnetar DPI test", WS_POPUP, 100, 100, 400, 300, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

constexpr unsigned FromLogicalPixels = 0;  // the expected answer is the screen's LOGPIXELSX

struct WindowRung {
    const char* system;
    bool hasForWindow;
    UINT windowAnswer;
    bool hasForMonitor;
    HRESULT monitorResult;
    UINT monitorAnswer;
    unsigned expected;
    bool monitorAsked;
};

}  // namespace

TEST(DisplayDpi, AWindowsDpiComesFromTheNewestCallThereIs) {
    const WindowRung Rungs[] = {
        {"Windows 10 1607 on", true, 120, true, S_OK, 144, 120, false},
        {"8.1, and 10 before 1607", false, 0, true, S_OK, 144, 144, true},
        {"a window GetDpiForWindow has no answer for", true, 0, true, S_OK, 192, 192, true},
        {"7 and 8", false, 0, false, S_OK, 0, FromLogicalPixels, false},
        {"a monitor GetDpiForMonitor fails for", false, 0, true, E_INVALIDARG, 144, FromLogicalPixels, true},
        {"a monitor beyond 500 %", false, 0, true, S_OK, 5000, 480, true},
    };
    const HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    for (const WindowRung& r : Rungs) {
        Stand = {r.windowAnswer, r.monitorResult, r.monitorAnswer};
        const DpiCalls calls = {r.hasForWindow ? standInForWindow : nullptr,
                                r.hasForMonitor ? standInForMonitor : nullptr};
        const unsigned expected = r.expected == FromLogicalPixels ? screenLogicalDpi() : r.expected;
        EXPECT_EQ(windowDpi(window, calls), expected) << r.system;
        if (r.hasForWindow) EXPECT_EQ(Stand.askedWindow, window) << r.system;
        EXPECT_EQ(Stand.monitorAsks, r.monitorAsked ? 1 : 0) << r.system;
        if (!r.monitorAsked) continue;
        EXPECT_EQ(Stand.askedMonitor, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) << r.system;
        EXPECT_EQ(Stand.askedType, MDT_EFFECTIVE_DPI) << r.system;
    }
    DestroyWindow(window);
}

TEST(DisplayDpi, AStartPointsDpiIsItsMonitorsOrTheScreens) {
    const POINT start = {100, 100};
    Stand = {0, S_OK, 192};
    EXPECT_EQ(pointDpi(start, DpiCalls{nullptr, standInForMonitor}), 192u);
    EXPECT_EQ(Stand.askedMonitor, MonitorFromPoint(start, MONITOR_DEFAULTTOPRIMARY));
    EXPECT_EQ(Stand.askedType, MDT_EFFECTIVE_DPI);
    Stand = {0, E_INVALIDARG, 192};
    EXPECT_EQ(pointDpi(start, DpiCalls{nullptr, standInForMonitor}), screenLogicalDpi()) << "the call failed";
    EXPECT_EQ(pointDpi(start, DpiCalls{}), screenLogicalDpi()) << "7 and 8";
}

// Wine 8 has every call, and answers its one DPI to each (wine-notes).
TEST(DisplayDpi, TheSystemsCallsAreLookedUpWithShcoreFromTheSystemFolder) {
    const DpiCalls& calls = systemDpiCalls();
    EXPECT_NE(calls.forWindow, nullptr);
    EXPECT_NE(calls.forMonitor, nullptr);
    EXPECT_NE(calls.metricForDpi, nullptr);
    EXPECT_NE(calls.threadContext, nullptr);
    EXPECT_NE(calls.setThreadContext, nullptr);
    EXPECT_NE(calls.contextsEqual, nullptr);

    const HMODULE shcore = GetModuleHandleW(L"shcore.dll");
    ASSERT_NE(shcore, nullptr);
    wchar_t path[MAX_PATH] = {}, folder[MAX_PATH] = {};
    GetModuleFileNameW(shcore, path, MAX_PATH);
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    EXPECT_EQ(_wcsnicmp(path, folder, length), 0) << "shcore came from elsewhere than the system folder";

    const HWND window = makeWindow();
    EXPECT_EQ(windowDpi(window), screenLogicalDpi());
    EXPECT_EQ(pointDpi({100, 100}), screenLogicalDpi());
    DestroyWindow(window);
}

struct DialogContext {
    const char* system;
    bool hasCalls;
    DPI_AWARENESS_CONTEXT thread;  // the thread's context before the dialog
    bool madeSystemAware;
};

TEST(DisplayDpi, DialogsOpenSystemAwareOnlyUnderPerMonitorVersionOne) {
    const DialogContext Contexts[] = {
        {"1607: per monitor, version 1", true, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, true},
        {"1703 on: per monitor, version 2", true, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, false},
        {"already system aware", true, DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, false},
        {"8.1: no thread contexts", false, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, false},
    };
    for (const DialogContext& c : Contexts) {
        Stand = {};
        Stand.threadContext = c.thread;
        DpiCalls calls = {};
        if (c.hasCalls) {
            calls.threadContext = standInThreadContext;
            calls.setThreadContext = standInSetThreadContext;
            calls.contextsEqual = standInContextsEqual;
        }
        const DPI_AWARENESS_CONTEXT before = enterDialogDpi(calls);
        EXPECT_EQ(Stand.threadContext, c.madeSystemAware ? DPI_AWARENESS_CONTEXT_SYSTEM_AWARE : c.thread) << c.system;
        leaveDialogDpi(before, calls);
        EXPECT_EQ(Stand.threadContext, c.thread) << c.system;
        EXPECT_EQ(Stand.contextSets, c.madeSystemAware ? 2 : 0) << c.system;
    }

    // Wine makes every process per monitor aware of version 1 (wine-notes),
    // so the real calls make the dialogs' thread system aware and back.
    const DpiCalls& real = systemDpiCalls();
    ASSERT_NE(real.threadContext, nullptr);
    ASSERT_TRUE(real.contextsEqual(real.threadContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE));
    const DPI_AWARENESS_CONTEXT before = enterDialogDpi();
    EXPECT_TRUE(real.contextsEqual(real.threadContext(), DPI_AWARENESS_CONTEXT_SYSTEM_AWARE));
    leaveDialogDpi(before);
    EXPECT_TRUE(real.contextsEqual(real.threadContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE));
}
