// The window as the system sees it once the program has made it: its class,
// its place and style, its outline, and the few messages it answers itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"
#include "shell/hit_zone.h"
#include "shell/main_window.h"

namespace {

// Made once: the class can only be registered once per process.
HWND programWindow() {
    static HWND window = [] {
        MainWindow.instance = GetModuleHandleW(nullptr);
        registerMainWindowClass();
        createMainWindow();
        return MainWindow.window;
    }();
    return window;
}

TEST(MainWindowClass, IsRegisteredAsTheProgramsOwn) {
    ASSERT_NE(programWindow(), nullptr);
    WNDCLASSEXW c = {};
    c.cbSize = sizeof c;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"zinnetarwc", &c));
    EXPECT_EQ(c.style, static_cast<UINT>(CS_OWNDC | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(c.lpfnWndProc, mainWindowProcedure);
    EXPECT_EQ(c.cbClsExtra, 0);
    EXPECT_EQ(c.cbWndExtra, 0);
    EXPECT_EQ(c.hIcon, nullptr);
    EXPECT_EQ(c.hCursor, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    EXPECT_EQ(c.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    EXPECT_EQ(c.lpszMenuName, nullptr);
}

TEST(MainWindow, IsAHiddenBorderlessWindowAtItsPlace) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"Zinnetar");
    EXPECT_EQ(FindWindowW(L"zinnetarwc", L"Zinnetar"), window);
    // The system adds clip-siblings to every top-level window on its own.
    const LONG style = GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS;
    EXPECT_EQ(style, static_cast<LONG>(WS_POPUP));
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE), 0);
    EXPECT_FALSE(IsWindowVisible(window));
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 300);
}

struct ShapePoint {
    int x, y;
    bool inside;
    const char* where;
};

// Pixels on either side of the outline. Several lie inside only because of
// one of the rounding ellipses, so a missing ellipse, a wrong union or a
// point of the polygon out of place each shows here.
const ShapePoint ShapePoints[] = {
    {1, 1, false, "top-left corner, cut off"},
    {4, 3, true, "just inside the top-left bevel"},
    {398, 1, false, "top-right corner, cut off"},
    {394, 4, true, "just inside the top-right bevel"},
    {200, 1, true, "top edge"},
    {200, 271, true, "bottom edge"},
    {200, 274, false, "below the cabinet"},
    {2, 298, false, "bottom-left of the rectangle"},
    {399, 299, false, "bottom-right of the rectangle"},
    {150, 135, true, "the screen"},
    {350, 60, true, "the Next! face"},
    {8, 250, true, "bottom-left rounding, outside the polygon"},
    {1, 250, false, "left of the bottom-left rounding"},
    {21, 260, true, "left foot, outside the polygon"},
    {45, 269, false, "between the left foot and the bottom edge"},
    {381, 264, true, "right foot, outside the polygon"},
    {362, 270, false, "right of the bottom edge, left of the right foot"},
    {396, 250, true, "bottom-right rounding, outside the polygon"},
    {398, 263, false, "below the bottom-right rounding"},
};

TEST(WindowShape, IsTheTelevisionOutline) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    applyWindowShape(window);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(window, shape), COMPLEXREGION);
    RECT box = {};
    GetRgnBox(shape, &box);
    // Within the window, and reaching (or, by the fill rule, nearly
    // reaching) its top-left corner and the cabinet's right and bottom.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_GE(box.right, 399);
    EXPECT_LE(box.right, 400);
    EXPECT_GE(box.bottom, 272);
    EXPECT_LE(box.bottom, 273);
    for (const ShapePoint& p : ShapePoints) {
        EXPECT_EQ(PtInRegion(shape, p.x, p.y) != 0, p.inside) << p.where << " (" << p.x << ", " << p.y << ")";
    }
    DeleteObject(shape);
}

TEST(WindowProcedure, LeavesTheBackgroundAlone) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(window, dc);
}

// Next! stops the sound and waits before it rewrites it, so that a fill that
// began before the stop never reads a sound half rewritten.
TEST(WindowProcedure, NextStopsTheSoundAndPausesBeforeMakingANewOne) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    constexpr unsigned NextX = 350, NextY = 60;
    ASSERT_EQ(zoneAt(NextX, NextY), ZoneNext);
    generateSample();
    static double before[SampleCount];
    std::memcpy(before, SampleBuffer, sizeof before);
    startPlayback();
    ASSERT_TRUE(playbackSnapshot().playing);

    LARGE_INTEGER frequency, started, ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(NextX, NextY));
    QueryPerformanceCounter(&ended);
    const double ms = 1000.0 * static_cast<double>(ended.QuadPart - started.QuadPart) /
                      static_cast<double>(frequency.QuadPart);

    // A sleep of 100 ms never ends sooner; the counter's own grain is far finer than the 1 ms allowed.
    EXPECT_GE(ms, 99.0) << "Next! did not pause between the stop and the new sound";
    EXPECT_FALSE(playbackSnapshot().playing) << "Next! left the sound playing";
    EXPECT_NE(std::memcmp(before, SampleBuffer, sizeof before), 0) << "Next! made no new sound";
}

// Last in this file, as it ends the window: destroying it posts the quit message with 0.
TEST(WindowProcedure, DestroyingTheWindowEndsTheLoopWithZero) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

}  // namespace
