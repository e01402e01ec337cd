// The window as the system sees it once the program has made it: its class,
// its place and style, its outline, its keys, and the few messages it
// answers itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <oleacc.h>

#include <cstring>
#include <string>

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"
#include "engine/wav_exporter.h"
#include "shell/display_dpi.h"
#include "shell/display_scale.h"
#include "shell/hit_zone.h"
#include "shell/key_action.h"
#include "shell/main_window.h"
#include "shell/save_command.h"
#include "shell/sound_history.h"
#include "shell/waveform_view.h"
#include "tests/display_gdi_watch.h"
#include "tests/key_action_names.h"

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
    // No caption, so neither the minimise box nor the system menu shows.
    const LONG style = GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS;
    EXPECT_EQ(style, static_cast<LONG>(WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU));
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
    applyWindowShape(window, ModelDpi);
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

// Next! stops the sound, then takes its pause with the old trace standing,
// before it makes and shows the new sound.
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

// A key as the system sends it: bit 30 set for the repeats of a held key,
// Ctrl down or up in the thread's key state, where the window reads it, and
// with Alt as a system key, bit 29 set.
void pressKey(HWND window, WPARAM key, bool control, bool held, bool alt = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    const LPARAM flags = (held ? 1 << 30 : 0) | (alt ? 1 << 29 : 0) | 1;
    SendMessageW(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, flags);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

double Sounds[3][SampleCount];

void keepSound(double (&kept)[SampleCount]) { std::memcpy(kept, SampleBuffer, sizeof kept); }
bool isShown(const double (&kept)[SampleCount]) { return std::memcmp(kept, SampleBuffer, sizeof kept) == 0; }

// Backspace makes each earlier sound again exactly, stopping the sound as
// Next! does; at the oldest it does nothing at all, and Next! afterwards
// makes a sound that is none of the history.
TEST(WindowProcedure, BackspaceWalksBackThroughTheSoundsNextMade) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    SoundHistory = SoundHistoryRecord{};  // as at start-up, before any Next!
    for (auto& sound : Sounds) {
        pressKey(window, 'N', false, false);
        keepSound(sound);
    }
    ASSERT_FALSE(isShown(Sounds[0]) || isShown(Sounds[1])) << "N made no new sounds";

    startPlayback();
    pressKey(window, VK_BACK, false, false);
    EXPECT_TRUE(isShown(Sounds[1])) << "Backspace did not make the sound before again";
    EXPECT_FALSE(playbackSnapshot().playing) << "Backspace left the old sound playing";
    pressKey(window, VK_BACK, false, false);
    EXPECT_TRUE(isShown(Sounds[0])) << "a second Backspace did not make the first sound again";

    startPlayback();
    pressKey(window, VK_BACK, false, false);
    EXPECT_TRUE(isShown(Sounds[0])) << "Backspace at the oldest sound changed it";
    EXPECT_TRUE(playbackSnapshot().playing) << "Backspace at the oldest sound stopped the sound";
    stopPlayback();

    pressKey(window, 'N', false, false);
    for (const auto& sound : Sounds) EXPECT_FALSE(isShown(sound)) << "Next! after Back made a sound of the history";
    pressKey(window, VK_BACK, false, false);
    EXPECT_TRUE(isShown(Sounds[2])) << "Backspace after Next! did not go to the sound Next! made before";
}

// The save dialog a key opened, seen and cancelled from inside its own loop.
struct SaveDialogWatch {
    bool cameUp;
};
SaveDialogWatch SaveDialogSeen;

void CALLBACK cancelSaveDialog(HWND, UINT, UINT_PTR, DWORD) {
    if (HWND dialog = FindWindowW(nullptr, L"Save sample as...")) {
        SaveDialogSeen.cameUp = true;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

bool clipboardHoldsTheSound() {
    static unsigned char image[WavFileSize];
    buildWavImage(image);
    bool same = false;
    if (OpenClipboard(nullptr)) {
        if (HGLOBAL block = GetClipboardData(CF_WAVE)) {
            const void* bytes = GlobalLock(block);
            same = bytes && GlobalSize(block) >= static_cast<SIZE_T>(WavFileSize) &&
                   std::memcmp(bytes, image, WavFileSize) == 0;
            GlobalUnlock(block);
        }
        CloseClipboard();
    }
    return same;
}

void emptyClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// A window of its own, made as the program makes its one, for the commands and keys that end it.
struct SecondWindow {
    HWND programs;
    HWND window;
};

SecondWindow makeSecondWindow() {
    SecondWindow made = {programWindow(), nullptr};
    if (createMainWindow()) made.window = MainWindow.window;
    MainWindow.window = made.programs;
    return made;
}

// A key as each action shows: a new sound, the sound made before again,
// playing, the save dialog, the sound on the clipboard, the window ended.
struct KeyEffects {
    bool newSound, wentBack, plays, saveDialog, copies, closed;
};

KeyEffects effectsOf(KeyAction action) {
    return {action == ActionNext, action == ActionBack, action == ActionPlay,
            action == ActionSave, action == ActionCopy, action == ActionClose};
}

void expectEffects(const KeyEffects& seen, const KeyEffects& wanted, const std::string& name) {
    EXPECT_EQ(seen.newSound, wanted.newSound) << name << (wanted.newSound ? ": no new sound" : ": made a new sound");
    EXPECT_EQ(seen.wentBack, wanted.wentBack) << name << (wanted.wentBack ? ": did not go back" : ": went back");
    EXPECT_EQ(seen.plays, wanted.plays) << name << (wanted.plays ? ": did not play" : ": played");
    EXPECT_EQ(seen.saveDialog, wanted.saveDialog) << name << (wanted.saveDialog ? ": no save dialog" : ": a save dialog");
    EXPECT_EQ(seen.copies, wanted.copies) << name << (wanted.copies ? ": the sound is not on the clipboard"
                                                                    : ": put the sound on the clipboard");
    EXPECT_EQ(seen.closed, wanted.closed) << name << (wanted.closed ? ": the window stayed" : ": closed the window");
}

// One key, pressed on a window of its own made as the program's is, so that
// a key that closes ends only that one. Two sounds are made first, so that
// Back has one to go to.
KeyEffects pressOnSecondWindow(WPARAM key, bool control, bool held, bool alt) {
    static double before[SampleCount], previous[SampleCount];
    HWND window = programWindow();
    pressFace(window, ZoneNext);
    keepSound(previous);
    pressFace(window, ZoneNext);
    keepSound(before);
    stopPlayback();
    emptyClipboard();
    SaveDialogSeen.cameUp = false;
    const SecondWindow second = makeSecondWindow();
    EXPECT_NE(second.window, nullptr);
    pressKey(second.window, key, control, held, alt);
    // What a key's handling posts (the default handling posts a close,
    // for one) is done before the key is judged.
    MSG posted;
    while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&posted);
    const KeyEffects seen = {!isShown(before) && !isShown(previous), isShown(previous), playbackSnapshot().playing,
                             SaveDialogSeen.cameUp, clipboardHoldsTheSound(), !IsWindow(second.window)};
    EXPECT_TRUE(IsWindow(window)) << "a key on a second window ended the program's";
    if (IsWindow(second.window)) DestroyWindow(second.window);
    while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&posted);
    return seen;
}

struct TriedKey {
    const char* name;
    WPARAM key;
};

// Every key keyAction names, and some it does not; each is tried pressed
// and held, with Ctrl and without.
const TriedKey TriedKeys[] = {
    {"N", 'N'}, {"Space", VK_SPACE}, {"Enter", VK_RETURN}, {"S", 'S'},   {"C", 'C'},
    {"Backspace", VK_BACK}, {"Esc", VK_ESCAPE}, {"P", 'P'}, {"F1", VK_F1}, {"F4", VK_F4},
};

// The window does what keyAction says of each key, and nothing else: the
// table of what each key does is shell_logic_tests' to hold.
TEST(WindowProcedure, EachKeyDoesWhatItsFaceDoesAndOnlyOnce) {
    ASSERT_NE(programWindow(), nullptr);
    initSaveDialog();
    SoundHistory = SoundHistoryRecord{};  // as at start-up, before any Next!
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, cancelSaveDialog);
    bool actionTried[ActionCopy + 1] = {};
    for (const TriedKey& tried : TriedKeys) {
        for (const bool control : {false, true}) {
            for (const bool held : {false, true}) {
                const KeyAction action = keyAction(static_cast<unsigned>(tried.key), control, held);
                actionTried[action] = true;
                const std::string name = std::string(control ? "Ctrl+" : "") + tried.name + (held ? " held" : "") +
                                         " (" + actionName(action) + ")";
                expectEffects(pressOnSecondWindow(tried.key, control, held, false), effectsOf(action), name);
            }
        }
    }
    for (int action = ActionNone; action <= ActionCopy; ++action) {
        EXPECT_TRUE(actionTried[action]) << "no key tried does " << actionName(static_cast<KeyAction>(action));
    }
    // Alt+F4 is the system's key: it closes as the close mark does, once.
    expectEffects(pressOnSecondWindow(VK_F4, false, false, true), effectsOf(ActionClose), "Alt+F4");
    expectEffects(pressOnSecondWindow(VK_F4, false, true, true), effectsOf(ActionNone), "Alt+F4 held");
    KillTimer(nullptr, timer);
    stopPlayback();
}

// While another window holds the clipboard open, Ctrl+C quietly does nothing.
// The text on the clipboard, or "" when it holds none.
std::wstring clipboardText() {
    std::wstring text;
    if (OpenClipboard(nullptr)) {
        if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
            if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(block))) text = chars;
            GlobalUnlock(block);
        }
        CloseClipboard();
    }
    return text;
}

// While another window holds the clipboard open through every try, Ctrl+C
// quietly does nothing, and what another program copied stays there.
TEST(WindowProcedure, CopyWhileTheClipboardIsHeldElsewhereLeavesItAsItWas) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    HWND holder = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(OpenClipboard(holder));
    EmptyClipboard();
    const wchar_t copied[] = L"copied elsewhere";
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, sizeof copied);
    ASSERT_NE(text, nullptr);
    std::memcpy(GlobalLock(text), copied, sizeof copied);
    GlobalUnlock(text);
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, text), nullptr);
    pressKey(window, 'C', true, false);
    EXPECT_EQ(GetClipboardData(CF_WAVE), nullptr) << "the copy went through a clipboard held open elsewhere";
    CloseClipboard();
    EXPECT_FALSE(clipboardHoldsTheSound());
    EXPECT_EQ(clipboardText(), std::wstring(copied)) << "the failed copy changed the clipboard";
    DestroyWindow(holder);
}

// The window's icon of one size has that metric's size at dpi.
void expectIconSize(HWND window, WPARAM which, int widthMetric, int heightMetric, unsigned dpi, const char* name) {
    const auto forDpi = systemDpiCalls().metricForDpi;
    ASSERT_NE(forDpi, nullptr) << "Wine 8 has GetSystemMetricsForDpi";
    HICON icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr) << "no " << name << " icon at " << dpi << " DPI";
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, forDpi(widthMetric, dpi)) << name << " at " << dpi << " DPI";
    EXPECT_EQ(colour.bmHeight, forDpi(heightMetric, dpi)) << name << " at " << dpi << " DPI";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

void expectIconsAt(HWND window, unsigned dpi, unsigned sent) {
    SCOPED_TRACE(testing::Message() << "sent " << sent << " DPI");
    expectIconSize(window, ICON_BIG, SM_CXICON, SM_CYICON, dpi, "big");
    expectIconSize(window, ICON_SMALL, SM_CXSMICON, SM_CYSMICON, dpi, "small");
}

// The icon the window lists show: the program's own, in the two sizes the
// system asks for at the window's DPI, on the window and not on its class.
TEST(MainWindow, CarriesTheProgramsIconInBothSizes) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    applyWindowIcon(window);
    const struct {
        WPARAM which;
        int width, height;
        const char* name;
    } sizes[] = {
        {ICON_BIG, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), "big"},
        {ICON_SMALL, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), "small"},
    };
    for (const auto& size : sizes) {
        HICON icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, size.which, 0));
        ASSERT_NE(icon, nullptr) << "no " << size.name << " icon";
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour = {};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size.width) << size.name;
        EXPECT_EQ(colour.bmHeight, size.height) << size.name;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0) << "the class carries an icon";
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICONSM), 0) << "the class carries a small icon";

    // Set again, the icons it replaces are released: they were loaded for it alone.
    const HICON big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    const HICON small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    applyWindowIcon(window);
    ICONINFO gone = {};
    EXPECT_FALSE(GetIconInfo(big, &gone)) << "the big icon before was kept";
    EXPECT_FALSE(GetIconInfo(small, &gone)) << "the small icon before was kept";
}

struct SystemMenuItem {
    UINT command;
    bool offered;
    const char* name;
};

// What the taskbar and Alt+Space offer: a set of one size is moved,
// minimised, restored and closed, never sized or maximised.
const SystemMenuItem SystemMenuItems[] = {
    {SC_RESTORE, true, "Restore"},    {SC_MOVE, true, "Move"},  {SC_SIZE, false, "Size"},
    {SC_MINIMIZE, true, "Minimise"}, {SC_MAXIMIZE, false, "Maximise"}, {SC_CLOSE, true, "Close"},
};

TEST(MainWindow, SystemMenuOffersMoveMinimiseAndCloseButNoSize) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    for (const SystemMenuItem& item : SystemMenuItems) {
        const bool offered = GetMenuState(menu, item.command, MF_BYCOMMAND) != static_cast<UINT>(-1);
        EXPECT_EQ(offered, item.offered) << item.name;
    }
}

bool quitPosted(WPARAM* code) {
    MSG message;
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    *code = message.wParam;
    return true;
}

struct CloseRequest {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool enabled;
    bool ends;
    const char* what;
};

// Close from the taskbar, the system menu or the window manager ends the
// program as the close mark does, also with the low bits the system sets
// on a command from the keyboard; not while a dialog has the window
// disabled, nor does a bare WM_CLOSE then (Task Manager's End task). Size
// and Maximise change nothing, whoever sends them. Restart Manager's close
// (WM_ENDSESSION with ENDSESSION_CLOSEAPP) ends it even under a dialog;
// the other ends of a session leave it to the system, which ends the process.
const CloseRequest CloseRequests[] = {
    {WM_SYSCOMMAND, SC_SIZE, 0, true, false, "Size"},
    {WM_SYSCOMMAND, SC_MAXIMIZE, 0, true, false, "Maximise"},
    {WM_SYSCOMMAND, SC_CLOSE, 0, false, false, "Close while a dialog is open"},
    {WM_SYSCOMMAND, SC_CLOSE, 0, true, true, "Close"},
    {WM_SYSCOMMAND, SC_CLOSE | 0x2, 0, true, true, "Close with the system's low bits"},
    {WM_CLOSE, 0, 0, true, true, "WM_CLOSE"},
    {WM_CLOSE, 0, 0, false, false, "WM_CLOSE while a dialog is open"},
    {WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, true, true, "Restart Manager's close"},
    {WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, false, true, "Restart Manager's close while a dialog is open"},
    {WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL), true, true,
     "Restart Manager's close, critical"},
    {WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP, true, false, "Restart Manager's close called off"},
    {WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), true, false, "the end of a session at log-off"},
    {WM_ENDSESSION, TRUE, 0, true, false, "the end of a session at shutdown"},
};

struct DpiChange {
    unsigned sent;  // the DPI the message carries
    unsigned dpi;   // the DPI the set is then drawn for
    bool suggested; // whether the message carries a suggested rectangle
};

// Moves between monitors as Windows reports them, and DPIs no monitor has.
const DpiChange DpiChanges[] = {
    {192, 192, true}, {144, 144, true}, {288, 288, false}, {120, 120, true},
    {72, 72, true},   {0, 96, true},    {5000, 480, true}, {96, 96, true},
};

// Windows asks the set's size at the new DPI, then suggests where the window
// goes on the new monitor; the set takes that place and its own size there,
// and its outline scaled for it.
TEST(WindowProcedure, ADpiChangeRedrawsTheSetForTheNewScreen) {
    const SecondWindow second = makeSecondWindow();
    ASSERT_NE(second.window, nullptr);
    applyWindowShape(second.window, ModelDpi);
    for (const DpiChange& c : DpiChanges) {
        SIZE asked = {};
        EXPECT_EQ(SendMessageW(second.window, WM_GETDPISCALEDSIZE, c.sent, reinterpret_cast<LPARAM>(&asked)), TRUE)
            << c.sent << " DPI";
        EXPECT_EQ(asked.cx, screenEdge(400, c.dpi)) << c.sent << " DPI";
        EXPECT_EQ(asked.cy, screenEdge(300, c.dpi)) << c.sent << " DPI";
        RECT before = {};
        GetWindowRect(second.window, &before);
        RECT suggested = {static_cast<LONG>(c.dpi) + 17, 23, static_cast<LONG>(c.dpi) + 517, 423};
        SendMessageW(second.window, WM_DPICHANGED, MAKEWPARAM(c.sent, c.sent),
                     c.suggested ? reinterpret_cast<LPARAM>(&suggested) : 0);
        const RECT wanted = c.suggested ? suggested : before;
        RECT placed = {};
        GetWindowRect(second.window, &placed);
        EXPECT_EQ(placed.left, wanted.left) << c.sent << " DPI";
        EXPECT_EQ(placed.top, wanted.top) << c.sent << " DPI";
        EXPECT_EQ(placed.right - placed.left, screenEdge(400, c.dpi)) << c.sent << " DPI";
        EXPECT_EQ(placed.bottom - placed.top, screenEdge(300, c.dpi)) << c.sent << " DPI";
        EXPECT_EQ(MainWindow.dpi, c.dpi) << c.sent << " DPI";
        expectIconsAt(second.window, c.dpi, c.sent);

        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        ASSERT_EQ(GetWindowRgn(second.window, shape), COMPLEXREGION) << c.sent << " DPI";
        RECT box = {};
        GetRgnBox(shape, &box);
        EXPECT_NEAR(box.right, screenEdge(399, c.dpi), 1) << c.sent << " DPI";
        EXPECT_NEAR(box.bottom, screenEdge(272, c.dpi), 1) << c.sent << " DPI";
        // The points either side of the outline, at the middle of their
        // model pixel's block. Below 96 DPI model pixels share screen
        // pixels, and a point beside an edge may land on it.
        for (const ShapePoint& p : ShapePoints) {
            if (c.dpi < ModelDpi) break;
            EXPECT_EQ(PtInRegion(shape, screenCentre(p.x, c.dpi), screenCentre(p.y, c.dpi)) != 0, p.inside)
                << p.where << " (" << p.x << ", " << p.y << ") at " << c.sent << " DPI";
        }
        DeleteObject(shape);
    }
    DestroyWindow(second.window);
    WPARAM code = 1;
    quitPosted(&code);  // the one its end posts
    MainWindow.dpi = ModelDpi;
}

struct DisplayRefusal {
    const char* name;
    BitmapRefusal refused;
};

// What the window's display and outline were when its new size reached it.
struct SizeArrival {
    WNDPROC program;  // the window procedure under test
    int sizes;        // WM_SIZE messages seen
    int displayWidth;
    LONG outlineRight;
};
SizeArrival Arrival = {};

LRESULT CALLBACK watchSizeArrival(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        ++Arrival.sizes;
        Arrival.displayWidth = WaveformView.width;
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(window, shape);
        RECT box = {};
        GetRgnBox(shape, &box);
        DeleteObject(shape);
        Arrival.outlineRight = box.right;
    }
    return CallWindowProcW(Arrival.program, window, message, wParam, lParam);
}

// A DPI change whose display cannot be made leaves the set whole at the
// DPI it had: its size, outline, icons and buffers, moved to the place
// suggested, and drawn. With the display made, the same change goes
// through, the display and outline made before the window takes its size.
TEST(WindowProcedure, ADpiChangeWhoseDisplayCannotBeMadeLeavesTheSetWhole) {
    const DisplayRefusal Refusals[] = {
        {"the back buffer refused", RefuseCompatibleBitmaps},
        {"the 2x skin's bitmap refused", RefuseDibSections},
    };
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(plantBitmapRefusals()) << "the bitmap imports were not found";
    applyWindowShape(window, ModelDpi);
    applyWindowIcon(window);
    if (!WaveformView.ready) ASSERT_TRUE(initDisplay()) << "the program's skin is among the test's resources";
    for (const DisplayRefusal& r : Refusals) {
        SCOPED_TRACE(r.name);
        const HBITMAP back = WaveformView.backBitmap, skin = WaveformView.skinBitmap;
        RECT suggested = {40, 30, 840, 630};
        refuseBitmaps(r.refused);
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
        refuseBitmaps(RefuseNoBitmap);
        EXPECT_EQ(MainWindow.dpi, ModelDpi);
        RECT placed = {};
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.left, 40);
        EXPECT_EQ(placed.top, 30);
        EXPECT_EQ(placed.right - placed.left, 400);
        EXPECT_EQ(placed.bottom - placed.top, 300);
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        ASSERT_EQ(GetWindowRgn(window, shape), COMPLEXREGION);
        RECT box = {};
        GetRgnBox(shape, &box);
        DeleteObject(shape);
        EXPECT_LE(box.right, 400) << "the outline is another scale's";
        expectIconsAt(window, ModelDpi, 192);
        EXPECT_EQ(WaveformView.backBitmap, back);
        EXPECT_EQ(WaveformView.skinBitmap, skin);
        EXPECT_EQ(WaveformView.width, 400);
        // Drawn: a frame over the skin the display had, its axis in its place.
        renderFrame();
        EXPECT_EQ(GetPixel(WaveformView.backBuffer, 270, 135), RGB(0, 78, 15));
    }
    // The display and the outline are the new scale's before the new size
    // arrives, so the repaint it brings is drawn at that scale.
    Arrival = {reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC))};
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchSizeArrival));
    RECT suggested = {40, 30, 840, 630};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Arrival.program));
    EXPECT_EQ(Arrival.sizes, 1);
    EXPECT_EQ(Arrival.displayWidth, 800) << "the new size came to a display of another scale";
    EXPECT_NEAR(Arrival.outlineRight, screenEdge(399, 192), 1) << "the new size came to an outline of another scale";
    EXPECT_EQ(MainWindow.dpi, 192u);
    EXPECT_EQ(WaveformView.width, 800);
    RECT placed = {};
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.right - placed.left, 800);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    EXPECT_EQ(MainWindow.dpi, ModelDpi);
    EXPECT_EQ(WaveformView.width, 400);
}

TEST(WindowProcedure, CloseRequestsEndAsTheCloseMarkDoesAndNothingResizes) {
    ASSERT_NE(programWindow(), nullptr);
    for (const CloseRequest& c : CloseRequests) {
        const SecondWindow second = makeSecondWindow();
        ASSERT_NE(second.window, nullptr) << c.what;
        EnableWindow(second.window, c.enabled);
        EXPECT_EQ(SendMessageW(second.window, c.message, c.wParam, c.lParam), 0) << c.what;
        WPARAM code = 1;
        EXPECT_EQ(quitPosted(&code), c.ends) << c.what;
        EXPECT_EQ(IsWindow(second.window) == 0, c.ends) << c.what;
        if (c.ends) {
            EXPECT_EQ(code, 0u) << c.what;
        }
        if (!IsWindow(second.window)) continue;
        RECT r = {};
        GetWindowRect(second.window, &r);
        EXPECT_EQ(r.right - r.left, 400) << c.what;
        EXPECT_EQ(r.bottom - r.top, 300) << c.what;
        EXPECT_FALSE(IsZoomed(second.window)) << c.what;
        EXPECT_FALSE(IsWindowVisible(second.window)) << c.what;
        DestroyWindow(second.window);
        quitPosted(&code);
    }
}

// Last in this file, as it ends the window: destroying it posts the quit message with 0.
// Restart Manager's close sent while the save dialog is up, from inside the
// dialog's own loop, as the system sends it.
struct SessionEndUnderDialog {
    HWND window;     // the window the dialog belongs to
    HWND programs;   // the program's own window, which this must not end
    bool dialogUp;   // the dialog was there when the close came
};
SessionEndUnderDialog SessionEnd;

void CALLBACK endSessionUnderDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!FindWindowW(nullptr, L"Save sample as...")) return;
    KillTimer(nullptr, timer);
    SessionEnd.dialogUp = true;
    MainWindow.window = SessionEnd.programs;
    SendMessageW(SessionEnd.window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
}

// The window and the dialog over it end, the save returns, and the loop
// ends with 0, as after the close mark.
TEST(WindowProcedure, RestartManagersCloseEndsTheProgramUnderTheSaveDialog) {
    const SecondWindow second = makeSecondWindow();
    ASSERT_NE(second.window, nullptr);
    SessionEnd = {second.window, second.programs, false};
    MainWindow.window = second.window;
    initSaveDialog();
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, endSessionUnderDialog);
    pressFace(second.window, ZoneSave);
    KillTimer(nullptr, timer);
    MainWindow.window = second.programs;
    initSaveDialog();
    EXPECT_TRUE(SessionEnd.dialogUp) << "the save dialog never came up";
    EXPECT_FALSE(IsWindow(second.window)) << "the window outlived Restart Manager's close";
    EXPECT_EQ(FindWindowW(nullptr, L"Save sample as..."), nullptr) << "the save dialog outlived its window";
    WPARAM code = 1;
    EXPECT_TRUE(quitPosted(&code)) << "the loop was not told to end";
    EXPECT_EQ(code, 0u);
    if (IsWindow(second.window)) DestroyWindow(second.window);
    quitPosted(&code);
}

// A screen reader that still holds the window's accessible object once the
// window is gone is told so, as a disconnected object tells it.
TEST(WindowProcedure, DestroyingTheWindowEndsTheLoopWithZero) {
    HWND window = programWindow();
    ASSERT_NE(window, nullptr);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* object = nullptr;
    const LRESULT answer = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    ASSERT_GT(answer, 0);
    ASSERT_EQ(ObjectFromLresult(answer, IID_IAccessible, 0, reinterpret_cast<void**>(&object)), S_OK);
    VARIANT self = {};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), S_OK) << "the object did not answer while the window was there";
    SysFreeString(name);

    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);

    name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), CO_E_OBJNOTCONNECTED);
    long count = -1;
    EXPECT_EQ(object->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    VARIANT found = {};
    EXPECT_EQ(object->accHitTest(0, 0, &found), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(object->accDoDefaultAction(self), CO_E_OBJNOTCONNECTED);
    object->Release();
    CoUninitialize();
}

}  // namespace
