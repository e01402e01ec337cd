// A small stand-in for the program around the save command: it owns a main
// window, holds a known sound and runs the real runSaveCommand each time the
// test script asks, from the window procedure as the save... face does.
//
//   save_probe REFERENCE.wav    (commands on stdin, one a line, answers on stdout)
//     save            runs the save command; answers "saved 1" or "saved 0" when it returns
//     path            "path <UTF-16 code units of the dialog's path buffer, in hex>"
//     windows TITLE   "windows <JSON list>": this program's visible top-level windows titled
//                     TITLE (all of them for "*"), with their owner, their child controls
//                     and the icon they show
//     cwd             "cwd <UTF-16 code units of the process's current folder, in hex>"
//     plant WHAT      "planted WHAT" once the next saves meet that failure in the file calls:
//                     "short-write" (every write of the sound stops halfway), or "nothing"
//     quit            ends the program
// At start it writes the sound with writeWavFile to REFERENCE.wav, the bytes
// every successful save must reproduce, and answers "ready <WavResult>".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "engine/wav_exporter.h"
#include "engine/wide_file.h"
#include "shell/main_window.h"
#include "shell/save_command.h"

namespace {

const wchar_t ProbeClass[] = L"zinnetarsaveprobe";
const wchar_t ProbeTitle[] = L"Zinnetar save probe";
// Any fixed seed: the sound only has to be the same in every run and not silence.
constexpr uint32_t KnownSeed = 20240905;
constexpr UINT SaveRequest = WM_APP + 1;
constexpr UINT PathRequest = WM_APP + 2;
constexpr UINT PlantRequest = WM_APP + 3;  // wParam: true for the short write, false for none
constexpr int LineCapacity = 4096;
constexpr int ReplyCapacity = 65536;
constexpr int TextCapacity = 1024;
constexpr UINT MessageTimeoutMs = 2000;

CRITICAL_SECTION ReplyLock;

// One whole line per write, so answers from the two threads never interleave.
void reply(const char* line) {
    EnterCriticalSection(&ReplyLock);
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\n", 1, &written, nullptr);
    LeaveCriticalSection(&ReplyLock);
}

// A growing reply line with JSON string escapes; non-ASCII goes out as
// \uXXXX code units, so the script sees the exact UTF-16 text.
struct Reply {
    char text[ReplyCapacity];
    int used;
};

void put(Reply& r, const char* s) {
    while (*s && r.used < ReplyCapacity - 1) r.text[r.used++] = *s++;
    r.text[r.used] = '\0';
}

void putNumber(Reply& r, long long v) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", v);
    put(r, digits);
}

void putString(Reply& r, const wchar_t* s) {
    put(r, "\"");
    for (; *s; ++s) {
        const unsigned c = static_cast<unsigned>(*s);
        char one[8];
        if (c == '"' || c == '\\') {
            snprintf(one, sizeof one, "\\%c", static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(one, sizeof one, "\\u%04x", c);
        } else {
            snprintf(one, sizeof one, "%c", static_cast<char>(c));
        }
        put(r, one);
    }
    put(r, "\"");
}

void putRect(Reply& r, HWND w) {
    RECT rc{};
    GetWindowRect(w, &rc);
    put(r, "[");
    putNumber(r, rc.left);
    put(r, ",");
    putNumber(r, rc.top);
    put(r, ",");
    putNumber(r, rc.right);
    put(r, ",");
    putNumber(r, rc.bottom);
    put(r, "]");
}

// The text of a window of the UI thread, asked for from the command thread.
void windowText(HWND w, wchar_t* out) {
    out[0] = L'\0';
    DWORD_PTR ignored;
    SendMessageTimeoutW(w, WM_GETTEXT, TextCapacity, reinterpret_cast<LPARAM>(out), SMTO_BLOCK, MessageTimeoutMs,
                        &ignored);
    out[TextCapacity - 1] = L'\0';
}

// Which of the system's standard icons a static icon control shows.
const char* iconName(HWND control) {
    DWORD_PTR shown = 0;
    SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_BLOCK, MessageTimeoutMs, &shown);
    if (!shown) return "none";
    struct Known {
        LPCSTR id;  // a resource number, the same in either character set
        const char* name;
    };
    const Known known[] = {
        {IDI_ERROR, "error"}, {IDI_WARNING, "warning"}, {IDI_INFORMATION, "information"}, {IDI_QUESTION, "question"}};
    for (const Known& k : known) {
        if (reinterpret_cast<HICON>(shown) == LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(k.id))) return k.name;
    }
    return "other";
}

struct Listing {
    Reply* reply;
    const wchar_t* title;
    bool first;
};

BOOL CALLBACK listChild(HWND child, LPARAM param) {
    Listing& l = *reinterpret_cast<Listing*>(param);
    Reply& r = *l.reply;
    wchar_t className[TextCapacity];
    wchar_t text[TextCapacity];
    GetClassNameW(child, className, TextCapacity);
    windowText(child, text);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    put(r, l.first ? "{" : ",{");
    l.first = false;
    put(r, "\"class\":");
    putString(r, className);
    put(r, ",\"id\":");
    putNumber(r, GetDlgCtrlID(child));
    put(r, ",\"text\":");
    putString(r, text);
    put(r, ",\"visible\":");
    put(r, IsWindowVisible(child) ? "true" : "false");
    put(r, ",\"rect\":");
    putRect(r, child);
    const bool ownerDrawn = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
    if (_wcsicmp(className, L"ComboBox") == 0 && (!ownerDrawn || (style & CBS_HASSTRINGS))) {
        // The entries of a drop-down list, such as the dialog's file types.
        put(r, ",\"items\":[");
        DWORD_PTR count = 0;
        SendMessageTimeoutW(child, CB_GETCOUNT, 0, 0, SMTO_BLOCK, MessageTimeoutMs, &count);
        for (int i = 0; i < static_cast<int>(count); ++i) {
            wchar_t item[TextCapacity] = L"";
            DWORD_PTR length = 0;
            SendMessageTimeoutW(child, CB_GETLBTEXTLEN, i, 0, SMTO_BLOCK, MessageTimeoutMs, &length);
            if (length < TextCapacity) {
                SendMessageTimeoutW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_BLOCK,
                                    MessageTimeoutMs, &length);
            }
            if (i) put(r, ",");
            putString(r, item);
        }
        put(r, "]");
    }
    if (_wcsicmp(className, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        put(r, ",\"icon\":\"");
        put(r, iconName(child));
        put(r, "\"");
    }
    put(r, "}");
    return TRUE;
}

BOOL CALLBACK listWindow(HWND w, LPARAM param) {
    Listing& l = *reinterpret_cast<Listing*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    wchar_t title[TextCapacity];
    windowText(w, title);
    if (wcscmp(l.title, L"*") != 0 && wcscmp(title, l.title) != 0) return TRUE;

    Reply& r = *l.reply;
    wchar_t className[TextCapacity];
    GetClassNameW(w, className, TextCapacity);
    const HWND owner = GetWindow(w, GW_OWNER);
    put(r, l.first ? "{" : ",{");
    put(r, "\"title\":");
    putString(r, title);
    put(r, ",\"class\":");
    putString(r, className);
    put(r, ",\"ownedByMain\":");
    put(r, owner == MainWindow.window ? "true" : "false");
    put(r, ",\"ownerTitle\":");
    wchar_t ownerTitle[TextCapacity] = L"";
    if (owner) windowText(owner, ownerTitle);
    putString(r, ownerTitle);
    put(r, ",\"mainEnabled\":");
    put(r, IsWindowEnabled(MainWindow.window) ? "true" : "false");
    put(r, ",\"rect\":");
    putRect(r, w);
    put(r, ",\"children\":[");
    Listing children{&r, l.title, true};
    EnumChildWindows(w, listChild, reinterpret_cast<LPARAM>(&children));
    put(r, "]}");
    l.first = false;
    return TRUE;
}

Reply Answer;

void listWindows(const wchar_t* title) {
    Answer.used = 0;
    put(Answer, "windows [");
    Listing l{&Answer, title, true};
    EnumWindows(listWindow, reinterpret_cast<LPARAM>(&l));
    put(Answer, "]");
    reply(Answer.text);
}

// word, then each UTF-16 code unit of text in hex.
void replyUnits(const char* word, const wchar_t* text, int capacity) {
    Answer.used = 0;
    put(Answer, word);
    put(Answer, " ");
    for (const wchar_t* c = text; *c && c < text + capacity; ++c) {
        char unit[8];
        snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(*c));
        put(Answer, unit);
    }
    reply(Answer.text);
}

void replyPath() { replyUnits("path", SaveCommand.path, SavePathCapacity); }

void replyCurrentFolder() {
    wchar_t folder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    replyUnits("cwd", folder, MAX_PATH);
}

// The real file calls, and a write that stops halfway after the new file was made.
const SaveFileCalls RealFiles = SaveFiles;

size_t halfWrite(const void* bytes, size_t count, FILE* file) { return RealFiles.write(bytes, count / 2, file); }

LRESULT CALLBACK probeProcedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case SaveRequest:
        reply(runSaveCommand() ? "saved 1" : "saved 0");
        return 0;
    case PathRequest:
        replyPath();
        return 0;
    case PlantRequest:
        // On the thread that saves, between saves.
        SaveFiles.write = wp ? halfWrite : RealFiles.write;
        reply(wp ? "planted short-write" : "planted nothing");
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, message, wp, lp);
}

// Reads the script's commands; the save runs on the UI thread, as in the program.
DWORD WINAPI readCommands(LPVOID) {
    char line[LineCapacity];
    while (fgets(line, LineCapacity, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "save") == 0) {
            PostMessageW(MainWindow.window, SaveRequest, 0, 0);
        } else if (strcmp(line, "path") == 0) {
            PostMessageW(MainWindow.window, PathRequest, 0, 0);
        } else if (strcmp(line, "cwd") == 0) {
            replyCurrentFolder();
        } else if (strcmp(line, "plant short-write") == 0 || strcmp(line, "plant nothing") == 0) {
            PostMessageW(MainWindow.window, PlantRequest, strcmp(line, "plant short-write") == 0, 0);
        } else if (strncmp(line, "windows ", 8) == 0) {
            wchar_t title[TextCapacity];
            MultiByteToWideChar(CP_UTF8, 0, line + 8, -1, title, TextCapacity);
            listWindows(title);
        } else if (strcmp(line, "quit") == 0) {
            break;
        } else {
            reply("unknown command");
        }
    }
    PostMessageW(MainWindow.window, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    InitializeCriticalSection(&ReplyLock);
    if (argc != 2) {
        reply("usage: save_probe REFERENCE.wav");
        return 2;
    }
    seedRandom(KnownSeed);
    generateSample();

    MainWindow.instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = probeProcedure;
    windowClass.hInstance = MainWindow.instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = ProbeClass;
    RegisterClassExW(&windowClass);
    MainWindow.window = CreateWindowExW(0, ProbeClass, ProbeTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300,
                                        nullptr, nullptr, MainWindow.instance, nullptr);
    if (!MainWindow.window) {
        reply("no window");
        return 1;
    }
    initSaveDialog();

    char ready[32];
    snprintf(ready, sizeof ready, "ready %d", static_cast<int>(writeWavFile(argv[1])));
    reply(ready);

    CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
