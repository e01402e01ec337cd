#include "shell/main_window.h"

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"
#include "shell/accessible_view.h"
#include "shell/hit_zone.h"
#include "shell/save_command.h"
#include "shell/waveform_view.h"

namespace {

constexpr int WindowLeft = 100;  // where the window first appears on the screen
constexpr int WindowTop = 100;

// Long enough for a fill that began before the stop to finish, so that no
// fill reads the sound while it is being rewritten.
constexpr DWORD NextSoundPause = 100;

// The cabinet's outline in client pixels, filled by the winding rule.
constexpr POINT CabinetOutline[] = {
    {0, 5},     {6, 0},     {392, 0},   {399, 7},   {399, 242}, {391, 258}, {384, 258},
    {378, 267}, {347, 267}, {344, 272}, {53, 272},  {51, 266},  {28, 266},  {4, 241},
};
constexpr int CabinetOutlinePoints = sizeof CabinetOutline / sizeof CabinetOutline[0];

// Bounding boxes of the ellipses that round off the corners and the feet.
constexpr RECT CabinetRoundings[] = {
    {3, 227, 36, 260},
    {20, 253, 42, 266},
    {371, 253, 385, 268},
    {380, 234, 399, 259},
};

void makeNewSound() {
    stopPlayback();
    Sleep(NextSoundPause);
    generateSample();
    renderFrame();
    announceSoundChanged();
}

void onLeftButtonDown(HWND window, LPARAM position) {
    const HitZone zone = zoneAt(LOWORD(position), HIWORD(position));
    if (zone == ZoneDrag) {
        // A press on a caption, as far as the system can tell: it moves the
        // window with the mouse until the button is released.
        SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    pressFace(window, zone);
}

void onPaint(HWND window) {
    // renderFrame paints the whole window through the back buffer, so no
    // begin/end-paint pair and no clipping to the invalid part is needed.
    renderFrame();
    ValidateRect(window, nullptr);
}

}  // namespace

void pressFace(HWND window, HitZone face) {
    switch (face) {
    case ZoneClose:
        SendMessageW(window, WM_CLOSE, 0, 0);
        break;
    case ZoneNext:
        makeNewSound();
        break;
    case ZonePlay:
        startPlayback();
        break;
    case ZoneSave:
        runSaveCommand();
        break;
    case ZoneDrag:
        break;
    }
}

bool registerMainWindowClass() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProcedure;
    windowClass.hInstance = MainWindow.instance;
    // IDC_ARROW is a resource number, whichever character width it is spelt in.
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Never painted: erasing is switched off and every frame covers the window.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = MainWindowClassName;
    return RegisterClassExW(&windowClass) != 0;
}

bool createMainWindow() {
    MainWindow.window = CreateWindowExW(0, MainWindowClassName, MainWindowTitle, WS_POPUP, WindowLeft, WindowTop,
                                        MainWindowWidth, MainWindowHeight, nullptr, nullptr, MainWindow.instance,
                                        nullptr);
    return MainWindow.window != nullptr;
}

void applyWindowShape(HWND window) {
    HRGN shape = CreatePolygonRgn(CabinetOutline, CabinetOutlinePoints, WINDING);
    for (const RECT& box : CabinetRoundings) {
        HRGN rounding = CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
        CombineRgn(shape, shape, rounding, RGN_OR);
        DeleteObject(rounding);
    }
    // From here on the system owns the region and releases it with the window.
    SetWindowRgn(window, shape, TRUE);
}

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        onPaint(window);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_LBUTTONDOWN:
        onLeftButtonDown(window, lParam);
        return 0;
    case WM_GETOBJECT:
        return answerObjectRequest(window, wParam, lParam);
    case FacePressMessage:
        // A disabled window takes no presses, from the mouse or from here.
        if (IsWindowEnabled(window)) pressFace(window, static_cast<HitZone>(wParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
