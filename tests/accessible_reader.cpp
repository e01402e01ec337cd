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
//   accessible_reader automation   the window through UI Automation, as
//                                  Narrator reads it: the root, then each
//                                  element walked from its first child on:
//                                  name, control type, accelerator key, live
//                                  setting and runtime id, each with its
//                                  call's answer
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/system_library.h"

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

// UI Automation's client calls that Wine 8 offers, from uiautomationcore.dll
// (the toolchain has neither its import library nor a header that
// compiles as C++), declared from Microsoft's documentation.
DECLARE_HANDLE(HUIANODE);
constexpr LONG UiaName = 30005, UiaControlType = 30003, UiaAcceleratorKey = 30006, UiaLiveSetting = 30135,
               UiaRuntimeId = 30000;
constexpr int NavigateNextSibling = 1, NavigateFirstChild = 3;
struct UiaCondition {
    int conditionType;  // ConditionType_True: 0
};
struct UiaCacheRequest {
    UiaCondition* viewCondition;
    int scope;  // TreeScope_Element: 1
    LONG* properties;
    int propertyCount;
    LONG* patterns;
    int patternCount;
    int elementMode;  // AutomationElementMode_Full: 1
};

struct AutomationClientCalls {
    HRESULT(WINAPI* nodeFromHandle)(HWND, HUIANODE*);
    HRESULT(WINAPI* navigate)(HUIANODE, int, UiaCondition*, UiaCacheRequest*, SAFEARRAY**, BSTR*);
    HRESULT(WINAPI* getPropertyValue)(HUIANODE, LONG, VARIANT*);
    HRESULT(WINAPI* nodeFromVariant)(VARIANT*, HUIANODE*);
    BOOL(WINAPI* nodeRelease)(HUIANODE);
};

template <typename Call>
bool take(HMODULE library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(systemCall(library, name));
    return call != nullptr;
}

bool loadAutomationClient(AutomationClientCalls* c) {
    const HMODULE core = loadSystemLibrary(L"uiautomationcore.dll");
    return take(core, "UiaNodeFromHandle", c->nodeFromHandle) && take(core, "UiaNavigate", c->navigate) &&
           take(core, "UiaGetPropertyValue", c->getPropertyValue) &&
           take(core, "UiaHUiaNodeFromVariant", c->nodeFromVariant) && take(core, "UiaNodeRelease", c->nodeRelease);
}

// One property of a node as key=value: texts quoted, numbers plain, a
// runtime id as its parts joined by dots; with key_result where the call
// did not answer S_OK, and key_type where the value is of another kind.
void printProperty(const AutomationClientCalls& c, HUIANODE node, const char* key, LONG property) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT result = c.getPropertyValue(node, property, &v);
    if (v.vt == VT_BSTR) {
        printText(key, v.bstrVal, result);
        v.vt = VT_EMPTY;  // printText gave the text back
    } else if (v.vt == VT_I4) {
        std::printf(" %s=%ld", key, static_cast<long>(v.lVal));
    } else if (v.vt == (VT_ARRAY | VT_I4) && v.parray) {
        LONG first = 0, last = -1;
        SafeArrayGetLBound(v.parray, 1, &first);
        SafeArrayGetUBound(v.parray, 1, &last);
        std::printf(" %s=\"", key);
        for (LONG i = first; i <= last; ++i) {
            LONG part = 0;
            SafeArrayGetElement(v.parray, &i, &part);
            std::printf(i == first ? "%ld" : ".%ld", static_cast<long>(part));
        }
        std::printf("\"");
    } else {
        std::printf(" %s_type=%d", key, v.vt);
    }
    if (result != S_OK) std::printf(" %s_result=%ld", key, static_cast<long>(result));
    VariantClear(&v);
}

void printNode(const AutomationClientCalls& c, HUIANODE node) {
    printProperty(c, node, "name", UiaName);
    printProperty(c, node, "type", UiaControlType);
    printProperty(c, node, "key", UiaAcceleratorKey);
    printProperty(c, node, "live", UiaLiveSetting);
    printProperty(c, node, "runtime", UiaRuntimeId);
}

// The node in that direction from node, or nullptr; the call's answer in *result.
HUIANODE navigateFrom(const AutomationClientCalls& c, HUIANODE node, int direction, HRESULT* result) {
    UiaCondition everything = {0};
    UiaCacheRequest request = {&everything, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* found = nullptr;
    BSTR structure = nullptr;
    *result = c.navigate(node, direction, &everything, &request, &found, &structure);
    SysFreeString(structure);
    HUIANODE next = nullptr;
    if (SUCCEEDED(*result) && found) {
        LONG where[2] = {0, 0};
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(SafeArrayGetElement(found, where, &v))) c.nodeFromVariant(&v, &next);
        VariantClear(&v);
        SafeArrayDestroy(found);
    }
    return next;
}

int readAutomation() {
    HWND window = FindWindowW(ProgramClass, nullptr);
    AutomationClientCalls c = {};
    if (!window || !loadAutomationClient(&c)) {
        std::printf("uia root found=0 window=%d\n", window ? 1 : 0);
        return 1;
    }
    HUIANODE root = nullptr;
    const HRESULT answer = c.nodeFromHandle(window, &root);
    std::printf("uia root found=%d result=%ld", root ? 1 : 0, static_cast<long>(answer));
    if (!root) {
        std::printf("\n");
        return 1;
    }
    printNode(c, root);
    std::printf("\n");
    HRESULT result = S_OK;
    HUIANODE node = navigateFrom(c, root, NavigateFirstChild, &result);
    for (int element = 1; node && element < 16; ++element) {
        std::printf("uia element=%d", element);
        printNode(c, node);
        std::printf("\n");
        HUIANODE next = navigateFrom(c, node, NavigateNextSibling, &result);
        c.nodeRelease(node);
        node = next;
    }
    std::printf("uia end result=%ld\n", static_cast<long>(result));
    if (node) c.nodeRelease(node);
    c.nodeRelease(root);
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
    } else if (argc == 2 && std::wcscmp(argv[1], L"automation") == 0) {
        code = readAutomation();
    } else {
        std::fprintf(stderr, "usage: accessible_reader tree | press NAME | watch SECONDS | hit X Y ... | automation\n");
    }
    std::fflush(stdout);
    CoUninitialize();
    return code;
}
