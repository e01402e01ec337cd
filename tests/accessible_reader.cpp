// A second program that reads the running Zinnetar's window as a screen
// reader does, through the system's accessibility calls, and prints what it
// is told, one line per object, as key=value pairs (texts in double quotes).
//
//   accessible_reader tree         the client (with its parent's role), then
//                                  each child: name, role, state, value, key,
//                                  default action, screen box, and what a hit
//                                  test at its middle finds
//   accessible_reader press NAME   the default action of the child named NAME
//   accessible_reader watch SECS   "ready", then a line for every value change
//                                  the window raises, with the value read then
//   accessible_reader hit X Y ...  for each screen point, the child a hit test
//                                  there finds and the call's answer
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t ProgramClass[] = L"zinnetarwc";
constexpr UINT_PTR WatchTimer = 1;

void printText(const char* key, BSTR text, HRESULT result) {
    char narrow[256] = "";
    if (SUCCEEDED(result) && text) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    }
    std::printf(" %s=\"%s\"", key, narrow);
    if (result != S_OK) std::printf(" %s_result=%ld", key, static_cast<long>(result));
    SysFreeString(text);
}

VARIANT childVariant(long child) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = child;
    return v;
}

long variantNumber(const VARIANT& v) {
    return v.vt == VT_I4 ? v.lVal : -1000 - v.vt;
}

// The role of the object's parent as it reports it, with the answer of the
// last call made for it: get_accParent (step 1, answered by the program),
// QueryInterface (2) or get_accRole (3, both answered by the parent).
long parentRole(IAccessible* object, HRESULT* answer, int* step) {
    IDispatch* parent = nullptr;
    *step = 1;
    *answer = object->get_accParent(&parent);
    if (*answer != S_OK || !parent) return -1;
    IAccessible* window = nullptr;
    long role = -1;
    *step = 2;
    *answer = parent->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&window));
    if (SUCCEEDED(*answer) && window) {
        VARIANT v;
        VariantInit(&v);
        *step = 3;
        *answer = window->get_accRole(childVariant(CHILDID_SELF), &v);
        role = variantNumber(v);
        window->Release();
    }
    parent->Release();
    return role;
}

IAccessible* programObject(HWND* windowOut) {
    HWND window = FindWindowW(ProgramClass, nullptr);
    if (windowOut) *windowOut = window;
    if (!window) return nullptr;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

void printObject(IAccessible* object, long child) {
    const VARIANT self = childVariant(child);
    BSTR text = nullptr;
    HRESULT result = object->get_accName(self, &text);
    printText("name", text, result);
    VARIANT role;
    VariantInit(&role);
    object->get_accRole(self, &role);
    std::printf(" role=%ld", variantNumber(role));
    VARIANT state;
    VariantInit(&state);
    object->get_accState(self, &state);
    std::printf(" state=%ld", variantNumber(state));
    text = nullptr;
    result = object->get_accValue(self, &text);
    printText("value", text, result);
    text = nullptr;
    result = object->get_accKeyboardShortcut(self, &text);
    printText("key", text, result);
    text = nullptr;
    result = object->get_accDefaultAction(self, &text);
    printText("action", text, result);
    long left = 0, top = 0, width = 0, height = 0;
    result = object->accLocation(&left, &top, &width, &height, self);
    std::printf(" left=%ld top=%ld width=%ld height=%ld", left, top, width, height);
    VARIANT hit;
    VariantInit(&hit);
    object->accHitTest(left + width / 2, top + height / 2, &hit);
    std::printf(" hit=%ld", variantNumber(hit));
}

int readTree() {
    HWND window = nullptr;
    IAccessible* object = programObject(&window);
    if (!object) {
        std::printf("found=0\n");
        return 1;
    }
    long children = -1;
    object->get_accChildCount(&children);
    RECT frame = {};
    GetWindowRect(window, &frame);
    VARIANT outside;
    VariantInit(&outside);
    const HRESULT outsideResult = object->accHitTest(frame.left - 5, frame.top - 5, &outside);
    HRESULT parentAnswer = S_OK;
    int parentStep = 0;
    const long parent = parentRole(object, &parentAnswer, &parentStep);
    std::printf("client found=1 children=%ld outside=%ld outside_result=%ld parent_role=%ld parent_result=%ld "
                "parent_step=%d",
                children, variantNumber(outside), static_cast<long>(outsideResult), parent,
                static_cast<long>(parentAnswer), parentStep);
    printObject(object, CHILDID_SELF);
    std::printf("\n");
    for (long child = 1; child <= children && child < 16; ++child) {
        std::printf("child=%ld", child);
        printObject(object, child);
        IDispatch* element = reinterpret_cast<IDispatch*>(1);
        const HRESULT result = object->get_accChild(childVariant(child), &element);
        std::printf(" element_result=%ld element_null=%d\n", static_cast<long>(result), element == nullptr ? 1 : 0);
    }
    object->Release();
    return 0;
}

int pressNamed(const wchar_t* name) {
    IAccessible* object = programObject(nullptr);
    if (!object) {
        std::printf("found=0\n");
        return 1;
    }
    long children = 0;
    object->get_accChildCount(&children);
    for (long child = 1; child <= children; ++child) {
        BSTR text = nullptr;
        if (object->get_accName(childVariant(child), &text) == S_OK && text && std::wcscmp(text, name) == 0) {
            SysFreeString(text);
            const DWORD before = GetTickCount();
            const HRESULT result = object->accDoDefaultAction(childVariant(child));
            std::printf("pressed child=%ld result=%ld call_ms=%lu\n", child, static_cast<long>(result),
                        GetTickCount() - before);
            object->Release();
            return 0;
        }
        SysFreeString(text);
    }
    std::printf("found=0 no child of that name\n");
    object->Release();
    return 1;
}

int hitPoints(int count, wchar_t** coordinates) {
    IAccessible* object = programObject(nullptr);
    if (!object) {
        std::printf("found=0\n");
        return 1;
    }
    for (int i = 0; i + 1 < count; i += 2) {
        const long x = _wtol(coordinates[i]), y = _wtol(coordinates[i + 1]);
        VARIANT hit;
        VariantInit(&hit);
        const HRESULT result = object->accHitTest(x, y, &hit);
        std::printf("point x=%ld y=%ld hit=%ld result=%ld\n", x, y, variantNumber(hit), static_cast<long>(result));
        VariantClear(&hit);
    }
    object->Release();
    return 0;
}

HWND WatchedWindow = nullptr;

void CALLBACK onValueChange(HWINEVENTHOOK, DWORD, HWND window, LONG objectId, LONG childId, DWORD, DWORD) {
    if (window != WatchedWindow) return;
    std::printf("valuechange object=%ld child=%ld", static_cast<long>(objectId), static_cast<long>(childId));
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (SUCCEEDED(AccessibleObjectFromEvent(window, objectId, childId, &object, &child)) && object) {
        BSTR text = nullptr;
        const HRESULT result = object->get_accValue(child, &text);
        printText("value", text, result);
        object->Release();
    }
    std::printf("\n");
    std::fflush(stdout);
}

int watch(int seconds) {
    WatchedWindow = FindWindowW(ProgramClass, nullptr);
    if (!WatchedWindow) {
        std::printf("found=0\n");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(WatchedWindow, &processId);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, onValueChange,
                                         processId, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::printf("found=1 hook=0\n");
        return 1;
    }
    SetTimer(nullptr, WatchTimer, static_cast<UINT>(seconds) * 1000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) break;
        DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
    std::printf("done\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int code = 2;
    if (argc == 2 && std::wcscmp(argv[1], L"tree") == 0) {
        code = readTree();
    } else if (argc == 3 && std::wcscmp(argv[1], L"press") == 0) {
        code = pressNamed(argv[2]);
    } else if (argc == 3 && std::wcscmp(argv[1], L"watch") == 0) {
        code = watch(_wtoi(argv[2]));
    } else if (argc >= 4 && argc % 2 == 0 && std::wcscmp(argv[1], L"hit") == 0) {
        code = hitPoints(argc - 2, argv + 2);
    } else {
        std::fprintf(stderr, "usage: accessible_reader tree | press NAME | watch SECONDS | hit X Y ...\n");
    }
    std::fflush(stdout);
    CoUninitialize();
    return code;
}
