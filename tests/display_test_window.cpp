#include "tests/display_test_window.h"

#include "shell/main_window.h"
#include "shell/waveform_view.h"

namespace {

constexpr wchar_t TestWindowClass[] = L"zinnetardisplaytest";

struct TestWindowState {
    bool paintOnRequest;
    bool closed;
};
TestWindowState TestWindow = {false, false};

LRESULT CALLBACK testWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (TestWindow.paintOnRequest) paintWholeFrame();
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_DESTROY:
        TestWindow.closed = true;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

bool openTestWindow(const wchar_t* title, bool paintOnRequest) {
    TestWindow.paintOnRequest = paintOnRequest;
    // As the program's UI thread has it: the larger skins are read through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MainWindow.instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = testWindowProcedure;
    windowClass.hInstance = MainWindow.instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = TestWindowClass;
    if (!RegisterClassExW(&windowClass)) return false;

    MainWindow.window = CreateWindowExW(0, TestWindowClass, title, WS_POPUP, 0, 0, TestWindowWidth,
                                        TestWindowHeight, nullptr, nullptr, MainWindow.instance, nullptr);
    if (!MainWindow.window) return false;
    ShowWindow(MainWindow.window, SW_SHOWNORMAL);
    UpdateWindow(MainWindow.window);
    pumpTestWindow();
    return true;
}

bool pumpTestWindow() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return !TestWindow.closed;
}
