// A helper for the whole-program tests, run under Wine beside the program:
// it looks at the program's window and process from outside, as Windows
// sees them, and can put a window of its own behind the program's.
//
//   shell_probe window      one line: found=0, or found=1 and the window's
//                           rectangle, show state, whether it takes input
//                           and process figures
//   shell_probe backdrop [WIDTH HEIGHT]
//                           a plain blue window over the top-left of the
//                           screen (640 x 480 unless told) that prints
//                           "press X Y" for every click and "key VK HELD"
//                           for every key it is sent (HELD 1 for the
//                           repeats of a held key)
//   shell_probe field TITLE the screen point at the middle of the file-name
//                           field of the dialog titled TITLE, and whether
//                           the keyboard focus is in it
//   shell_probe maximise show | command
//                           asks for the program's window to be maximised,
//                           as another program may (ShowWindow) or the
//                           system does (the maximise system command);
//                           prints found=0 or found=1
//   shell_probe restore     asks the program's window to restore itself, as
//                           the taskbar button of a minimised window does
//                           (the restore system command); found=0 or found=1
//   shell_probe menu        found=1 and the screen rectangle of a popup menu
//                           shown on the screen (a system menu among them),
//                           or found=0
//   shell_probe dpichanged DPI LEFT TOP RIGHT BOTTOM
//                           tells the program's window that its screen is
//                           now of DPI, suggesting that window rectangle, as
//                           Windows does when the window moves to another
//                           monitor or the display scale changes; prints
//                           found=0, or found=1, whether the window answered
//                           within DpiChangeWait and its answer
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t ProgramClass[] = L"zinnetarwc";
constexpr wchar_t ProgramTitle[] = L"Zinnetar";
constexpr wchar_t BackdropClass[] = L"zinnetar_test_backdrop";
constexpr COLORREF BackdropColour = RGB(0, 0, 255);
constexpr int BackdropWidth = 640;   // unless told otherwise
constexpr int BackdropHeight = 480;

int countThreads(DWORD processId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == processId) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

int reportWindow() {
    HWND window = FindWindowW(ProgramClass, ProgramTitle);
    if (!window) {
        std::printf("found=0\n");
        return 0;
    }
    RECT r = {};
    GetWindowRect(window, &r);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    long gdi = -1, user = -1, handles = -1;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process) {
        gdi = static_cast<long>(GetGuiResources(process, GR_GDIOBJECTS));
        user = static_cast<long>(GetGuiResources(process, GR_USEROBJECTS));
        DWORD count = 0;
        if (GetProcessHandleCount(process, &count)) handles = static_cast<long>(count);
        CloseHandle(process);
    }
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    const int shapeKind = GetWindowRgn(window, shape);
    DeleteObject(shape);
    std::printf("found=1 left=%ld top=%ld right=%ld bottom=%ld iconic=%d zoomed=%d visible=%d enabled=%d shaped=%d pid=%lu "
                "gdi=%ld user=%ld handles=%ld threads=%d\n",
                r.left, r.top, r.right, r.bottom, IsIconic(window) ? 1 : 0, IsZoomed(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
                IsWindowEnabled(window) ? 1 : 0, shapeKind == COMPLEXREGION ? 1 : 0, processId, gdi, user, handles,
                countThreads(processId));
    return 0;
}

int askToMaximise(bool bySystemCommand) {
    HWND window = FindWindowW(ProgramClass, ProgramTitle);
    std::printf("found=%d\n", window ? 1 : 0);
    if (!window) return 0;
    if (bySystemCommand) {
        SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else {
        ShowWindow(window, SW_MAXIMIZE);
    }
    return 0;
}

int askToRestore() {
    HWND window = FindWindowW(ProgramClass, ProgramTitle);
    std::printf("found=%d\n", window ? 1 : 0);
    if (window) SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    return 0;
}

// The class the system gives its popup menus.
constexpr wchar_t PopupMenuClass[] = L"#32768";

int reportPopupMenu() {
    HWND menu = FindWindowW(PopupMenuClass, nullptr);
    if (!menu || !IsWindowVisible(menu)) {
        std::printf("found=0\n");
        return 0;
    }
    RECT r = {};
    GetWindowRect(menu, &r);
    std::printf("found=1 left=%ld top=%ld right=%ld bottom=%ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
}

LRESULT CALLBACK backdropProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        std::printf("press %d %d\n", static_cast<int>(static_cast<short>(LOWORD(lParam))),
                    static_cast<int>(static_cast<short>(HIWORD(lParam))));
        std::fflush(stdout);
        return 0;
    case WM_KEYDOWN:
        std::printf("key %u %d\n", static_cast<unsigned>(wParam), (lParam & (1 << 30)) ? 1 : 0);
        std::fflush(stdout);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int runBackdrop(int width, int height) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = backdropProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = CreateSolidBrush(BackdropColour);
    windowClass.lpszClassName = BackdropClass;
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, BackdropClass, L"backdrop", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// The explorer-style save dialog's file-name box and the edit inside it.
constexpr int FileNameControls[] = {1148, 1152};

BOOL CALLBACK findFileNameField(HWND child, LPARAM result) {
    for (int id : FileNameControls) {
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) {
            *reinterpret_cast<HWND*>(result) = child;
            return FALSE;
        }
    }
    return TRUE;
}

int reportFileNameField(const wchar_t* title) {
    HWND dialog = FindWindowW(nullptr, title);
    HWND field = nullptr;
    if (dialog) EnumChildWindows(dialog, findFileNameField, reinterpret_cast<LPARAM>(&field));
    if (!field) {
        std::printf("found=0\n");
        return 0;
    }
    RECT r = {};
    GetWindowRect(field, &r);
    // The focus belongs to the dialog's thread; the name box holds an edit
    // that takes it.
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    const bool focused = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) &&
                         thread.hwndFocus && (thread.hwndFocus == field || IsChild(field, thread.hwndFocus));
    std::printf("found=1 x=%ld y=%ld focused=%d\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2,
                focused ? 1 : 0);
    return 0;
}

// Long enough for any message the program handles; a window that takes
// longer does not answer.
constexpr UINT DpiChangeWait = 10000;

// Windows hands WM_DPICHANGED's suggested rectangle to the window's own
// process; Wine 8.0 passes the pointer across unchanged, so the rectangle
// is put into the program's memory here and the pointer into it sent.
int tellDpiChanged(unsigned dpi, const RECT& suggested) {
    HWND window = FindWindowW(ProgramClass, ProgramTitle);
    DWORD processId = 0;
    if (window) GetWindowThreadProcessId(window, &processId);
    HANDLE process = window ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId) : nullptr;
    if (!process) {
        std::printf("found=0\n");
        return 0;
    }
    void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr)) {
        std::printf("found=1 written=0\n");
        CloseHandle(process);
        return 1;
    }
    DWORD_PTR answer = 0;
    const bool answered = SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                              reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, DpiChangeWait, &answer) != 0;
    // A message still waiting would read the rectangle later: it stays then.
    if (answered) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    std::printf("found=1 written=1 answered=%d answer=%ld\n", answered ? 1 : 0, static_cast<long>(answer));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"window") == 0) return reportWindow();
    if (argc == 2 && std::wcscmp(argv[1], L"backdrop") == 0) return runBackdrop(BackdropWidth, BackdropHeight);
    if (argc == 4 && std::wcscmp(argv[1], L"backdrop") == 0) return runBackdrop(_wtoi(argv[2]), _wtoi(argv[3]));
    if (argc == 3 && std::wcscmp(argv[1], L"field") == 0) return reportFileNameField(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"maximise") == 0) {
        if (std::wcscmp(argv[2], L"show") == 0) return askToMaximise(false);
        if (std::wcscmp(argv[2], L"command") == 0) return askToMaximise(true);
    }
    if (argc == 2 && std::wcscmp(argv[1], L"restore") == 0) return askToRestore();
    if (argc == 2 && std::wcscmp(argv[1], L"menu") == 0) return reportPopupMenu();
    if (argc == 7 && std::wcscmp(argv[1], L"dpichanged") == 0) {
        const RECT suggested = {_wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6])};
        return tellDpiChanged(static_cast<unsigned>(_wtoi(argv[2])), suggested);
    }
    std::fprintf(stderr, "usage: shell_probe window | backdrop [WIDTH HEIGHT] | field TITLE | maximise show|command | "
                         "restore | menu | dpichanged DPI LEFT TOP RIGHT BOTTOM\n");
    return 2;
}
