#include "shell/main_window.h"

#include <windowsx.h>

#include "audio/playback_stream.h"
#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "resources/resource_ids.h"
#include "shell/accessible_view.h"
#include "shell/automation_view.h"
#include "shell/cabinet_shape.h"
#include "shell/clipboard.h"
#include "shell/display_dpi.h"
#include "shell/display_scale.h"
#include "shell/hit_zone.h"
#include "shell/key_action.h"
#include "shell/save_command.h"
#include "shell/sound_history.h"
#include "shell/waveform_view.h"

namespace {

constexpr int WindowLeft = 100;  // where the window first appears on the screen, in model pixels
constexpr int WindowTop = 100;

// Borderless, yet a window among the others: the minimise box lets the
// taskbar button, Win+M and Win+Down minimise it and a window manager
// iconify it, and the system menu brings the taskbar's and Alt+Space's
// Move, Minimise and Close. Without a caption neither shows on the window.
constexpr DWORD MainWindowStyle = WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU;

// The system's low four bits of a system command are its own.
constexpr WPARAM SystemCommandMask = 0xFFF0;

// Next! pauses this long between stopping the sound and making the new one:
// the beat a press of Next! has always taken, the old trace standing still
// through it, kept so that Next! behaves and times as it always has. It once
// kept a fill that began before the stop off the sound being rewritten; the
// stream's lock does that now (once stopPlayback returns no fill reads the
// sound any more), so nothing is safe only because of the pause.
constexpr DWORD NextSoundPause = 100;

// A key's message says whether the key was already down: a held key repeats.
constexpr LPARAM KeyWasDown = 1 << 30;
// A system key's message says whether Alt is down with it.
constexpr LPARAM AltWasDown = 1 << 29;

// The window's size in screen pixels on a screen of dpi.
POINT windowSize(unsigned dpi) {
    return {screenEdge(MainWindowWidth, dpi), screenEdge(MainWindowHeight, dpi)};
}

void stopBeforeNewSound() {
    stopPlayback();
    Sleep(NextSoundPause);
}

// A new sound is shown at once and told to screen readers, whichever way
// it was made.
void showNewSound() {
    renderFrame();
    announceSoundChanged();
    announceSoundToAutomation();
}

void makeNewSound() {
    stopBeforeNewSound();
    // Where the sequence stands now is all it takes to make this sound again.
    rememberSound(randomState());
    generateSample();
    showNewSound();
}

bool controlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// keyAction names the keys in the system's own codes.
static_assert(KeyBackspace == VK_BACK && KeyEnter == VK_RETURN && KeyEscape == VK_ESCAPE && KeySpace == VK_SPACE,
              "the program's keys are not the system's virtual keys");

void actOnKey(HWND window, KeyAction action) {
    switch (action) {
    case ActionNext:
        pressFace(window, ZoneNext);
        break;
    case ActionPlay:
        pressFace(window, ZonePlay);
        break;
    case ActionSave:
        pressFace(window, ZoneSave);
        break;
    case ActionClose:
        pressFace(window, ZoneClose);
        break;
    case ActionBack:
        showSoundBefore();
        break;
    case ActionCopy:
        copySoundToClipboard(window);
        break;
    case ActionNone:
        break;
    }
}

// Does what keyAction says the key does; true when the key is one of the
// program's, so that the repeats of a key that acts once go no further
// than its press did.
bool onKeyDown(HWND window, WPARAM key, LPARAM flags) {
    const bool control = controlHeld();
    actOnKey(window, keyAction(key, control, (flags & KeyWasDown) != 0));
    return keyAction(key, control, false) != ActionNone;
}

// Alt+F4 closes as the close mark does, at once, whether or not the
// default handling's system command or a window manager's binding would.
bool onSystemKeyDown(HWND window, WPARAM key, LPARAM flags) {
    if (key != VK_F4 || !(flags & AltWasDown)) return false;
    if (!(flags & KeyWasDown)) pressFace(window, ZoneClose);
    return true;
}

// A system size (SM_CXICON, ...) on a screen of dpi: where the system can
// say it for a DPI (GetSystemMetricsForDpi, 1607 on), for the set's own;
// before, the system's one size, for the DPI fixed at sign-in.
int metricAt(int metric, unsigned dpi) {
    const auto forDpi = systemDpiCalls().metricForDpi;
    return forDpi ? forDpi(metric, dpi) : GetSystemMetrics(metric);
}

HICON loadProgramIcon(int widthMetric, int heightMetric, unsigned dpi) {
    return static_cast<HICON>(LoadImageW(MainWindow.instance, MAKEINTRESOURCEW(PROGRAM_ICON_RESOURCE), IMAGE_ICON,
                                         metricAt(widthMetric, dpi), metricAt(heightMetric, dpi), LR_DEFAULTCOLOR));
}

// Gives the window one of its icons; the one it replaces was loaded for it
// alone, and is released.
void setIcon(HWND window, WPARAM which, HICON icon) {
    const HICON previous =
        reinterpret_cast<HICON>(SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon)));
    if (previous && previous != icon) DestroyIcon(previous);
}

void onLeftButtonDown(HWND window, LPARAM position) {
    // Signed, as the system gives them; a press left of or above the client
    // area (a window on a monitor there, under capture) is on no face.
    const int x = GET_X_LPARAM(position), y = GET_Y_LPARAM(position);
    const HitZone zone = x < 0 || y < 0 ? ZoneDrag
                                        : zoneAtClientPixel(static_cast<unsigned>(x), static_cast<unsigned>(y),
                                                            MainWindow.dpi);
    if (zone == ZoneDrag) {
        // A press on a caption, as far as the system can tell: it moves the
        // window with the mouse until the button is released.
        SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    pressFace(window, zone);
}

// The set has one size and stands where it was put: the system's limits of
// a maximised window are the window as it is, so a maximise that comes
// through anyway (another program's ShowWindow) changes nothing on the screen.
void onGetMinMaxInfo(HWND window, MINMAXINFO* limits) {
    RECT placed = {};
    GetWindowRect(window, &placed);
    const POINT size = windowSize(MainWindow.dpi);
    limits->ptMaxSize = size;
    limits->ptMaxPosition = {placed.left, placed.top};
    limits->ptMinTrackSize = size;
    limits->ptMaxTrackSize = size;
}

// Before a move to a monitor of another DPI, Windows asks what size the
// window will take there, so that the rectangle it suggests (and the
// monitor that rectangle picks) is the set's own size, not 400 x 300 times
// the ratio of the two DPIs rounded its own way.
void onGetDpiScaledSize(WPARAM dpi, SIZE* size) {
    const POINT scaled = windowSize(usableDpi(static_cast<unsigned>(dpi)));
    *size = {scaled.x, scaled.y};
}

// Moved to a monitor of another DPI, the set is drawn for it: the size,
// outline, skin, icons and zones follow, at the place the system suggests
// (its top-left; the size is the set's own at that DPI). The display and
// the outline are made before the window takes its new size, so the
// repaint that brings shows the new scale's buffers. A display that cannot
// be made for the new DPI leaves the set whole at the one it had, moved to
// the place suggested. Also while a dialog or a drag holds the window:
// nothing here waits for the user.
void onDpiChanged(HWND window, WPARAM dpis, const RECT* suggested) {
    const unsigned dpi = usableDpi(LOWORD(dpis));
    RECT placed = {};
    GetWindowRect(window, &placed);
    const POINT topLeft = suggested ? POINT{suggested->left, suggested->top} : POINT{placed.left, placed.top};
    // A display once made takes the new DPI itself, and only where it could
    // be made for it; before that, initDisplay makes it at the one set here.
    bool scaled = true;
    if (window == MainWindow.window && WaveformView.ready) {
        scaled = scaleDisplay(dpi);
    } else {
        MainWindow.dpi = dpi;
    }
    UINT placing = SWP_NOZORDER | SWP_NOACTIVATE;
    if (scaled) {
        applyWindowShape(window, dpi);
        applyWindowIcon(window);
    } else {
        placing |= SWP_NOSIZE;
    }
    const POINT size = windowSize(MainWindow.dpi);
    SetWindowPos(window, nullptr, topLeft.x, topLeft.y, size.x, size.y, placing);
    if (window == MainWindow.window) publishAutomationView();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A maximised window would take the maximised state's placement from then
// on; handing it back to the system as a restore keeps the ordinary one.
// A window restored from the taskbar shows its picture at once: the main
// loop draws nothing while it is minimised.
void onSize(HWND window, WPARAM kind) {
    if (kind == SIZE_MAXIMIZED) PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    if (kind == SIZE_RESTORED) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The set has one size, so the system menu offers no Size and no Maximise.
void trimSystemMenu(HWND window) {
    HMENU menu = GetSystemMenu(window, FALSE);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
}

// Close from the taskbar, the system menu or the window manager is the
// close mark's; true when the command was one the window answers itself.
// While the save dialog or the error box is open the window takes no
// press, and no close either: the box is answered first.
bool onSystemCommand(HWND window, WPARAM command) {
    switch (command & SystemCommandMask) {
    case SC_CLOSE:
        if (IsWindowEnabled(window)) pressFace(window, ZoneClose);
        return true;
    case SC_SIZE:
    case SC_MAXIMIZE:
        return true;
    default:
        return false;
    }
}

void onPaint(HWND window) {
    // The whole frame through the back buffer, so no begin/end-paint pair
    // and no clipping to the invalid part is needed.
    paintWholeFrame();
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

void showSoundBefore() {
    uint32_t start;
    if (!stepBackInHistory(&start)) return;
    stopBeforeNewSound();
    // The live sequence is put back afterwards, so the next Next! goes on
    // from where it stood and makes a sound of its own, never one of the
    // history again; the trace's shimmer draws from it as before.
    const uint32_t live = randomState();
    seedRandom(start);
    generateSample();
    seedRandom(live);
    showNewSound();
}

void applyWindowIcon(HWND window) {
    // Each size drawn for itself from the icon resource, not one scaled by
    // the system; kept until the DPI changes or the window ends.
    setIcon(window, ICON_BIG, loadProgramIcon(SM_CXICON, SM_CYICON, MainWindow.dpi));
    setIcon(window, ICON_SMALL, loadProgramIcon(SM_CXSMICON, SM_CYSMICON, MainWindow.dpi));
}

bool registerMainWindowClass() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProcedure;
    windowClass.hInstance = MainWindow.instance;
    // IDC_ARROW is a resource number, whichever character width it is spelt in.
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The system window colour, which nothing paints with: the system fills
    // a window with its class's brush only in the default handling of
    // WM_ERASEBKGND, and the window procedure answers that message itself,
    // erasing nothing, since every frame covers the whole window.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = MainWindowClassName;
    return RegisterClassExW(&windowClass) != 0;
}

int launchShowState(int requested) {
    return requested == SW_SHOWMAXIMIZED ? SW_SHOWNORMAL : requested;
}

bool createMainWindow() {
    // Made for the DPI of the monitor it starts on, so that it is made at its
    // final size. The start point, in model pixels, lies a few hundred screen
    // pixels from the primary monitor's corner at any scale: on that monitor.
    MainWindow.dpi = pointDpi({WindowLeft, WindowTop});
    const POINT size = windowSize(MainWindow.dpi);
    MainWindow.window = CreateWindowExW(0, MainWindowClassName, MainWindowTitle, MainWindowStyle,
                                        screenEdge(WindowLeft, MainWindow.dpi), screenEdge(WindowTop, MainWindow.dpi),
                                        size.x, size.y, nullptr, nullptr, MainWindow.instance, nullptr);
    if (!MainWindow.window) return false;
    const unsigned placedDpi = windowDpi(MainWindow.window);
    if (placedDpi != MainWindow.dpi) {
        MainWindow.dpi = placedDpi;
        const POINT placedSize = windowSize(placedDpi);
        SetWindowPos(MainWindow.window, nullptr, 0, 0, placedSize.x, placedSize.y,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    trimSystemMenu(MainWindow.window);
    return true;
}

void applyWindowShape(HWND window, unsigned dpi) {
    // Made from the scaled corners and boxes, so the outline is as smooth at
    // every scale as at 96 DPI instead of the model's steps grown.
    CabinetShape scaled;
    scaleCabinetShape(dpi, &scaled);
    POINT outline[CabinetOutlinePoints];
    for (int i = 0; i < CabinetOutlinePoints; ++i) outline[i] = {scaled.outline[i].x, scaled.outline[i].y};
    HRGN shape = CreatePolygonRgn(outline, CabinetOutlinePoints, WINDING);
    for (const ShapeBox& box : scaled.roundings) {
        HRGN rounding = CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
        CombineRgn(shape, shape, rounding, RGN_OR);
        DeleteObject(rounding);
    }
    // Once the system takes the region it owns it and releases it with the
    // window; one it refuses is still the program's.
    if (!SetWindowRgn(window, shape, TRUE)) DeleteObject(shape);
}

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        endAutomationView(window);
        endAccessibleView(window);
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // Not under the save dialog or an error box, whoever asks (Task
        // Manager's End task among them): the box is answered first.
        if (IsWindowEnabled(window)) DestroyWindow(window);
        return 0;
    case WM_ENDSESSION:
        // Restart Manager closing the program for an update or an
        // installer: it must end, whatever box is open, as the close mark
        // ends it. Any other end of the session ends the process itself.
        if (wParam && (lParam & ENDSESSION_CLOSEAPP)) DestroyWindow(window);
        return 0;
    case WM_PAINT:
        onPaint(window);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_LBUTTONDOWN:
        onLeftButtonDown(window, lParam);
        return 0;
    case WM_GETMINMAXINFO:
        onGetMinMaxInfo(window, reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_GETDPISCALEDSIZE:
        onGetDpiScaledSize(wParam, reinterpret_cast<SIZE*>(lParam));
        return TRUE;
    case WM_DPICHANGED:
        onDpiChanged(window, wParam, reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SIZE:
        onSize(window, wParam);
        return 0;
    case WM_KEYDOWN:
        if (onKeyDown(window, wParam, lParam)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSKEYDOWN:
        if (onSystemKeyDown(window, wParam, lParam)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        if (onSystemCommand(window, wParam)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETOBJECT:
        if (asksForAutomation(lParam)) return answerAutomationRequest(window, wParam, lParam);
        return answerObjectRequest(window, wParam, lParam);
    case FacePressMessage:
        // A disabled window takes no presses, from the mouse or from here.
        if (IsWindowEnabled(window)) pressFace(window, static_cast<HitZone>(wParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
