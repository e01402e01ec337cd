// The object is called through its C-style function table, so the
// interfaces are declared the C way here.
#define CINTERFACE
#include "shell/accessible_view.h"

#include <oleacc.h>

#include "engine/sample_generator.h"
#include "platform/accessibility_calls.h"
#include "shell/accessible_faces.h"
#include "shell/main_window.h"

namespace {

constexpr wchar_t ClientName[] = L"Zinnetar";
constexpr wchar_t PressAction[] = L"Press";

struct AccessibleViewRecord {
    IAccessible object;  // first, so that the record is the interface
    LONG references;     // kept for the callers' sake; the record is static
    bool ended;          // the window is gone: the object describes nothing
};

extern AccessibleViewRecord AccessibleView;

// The child a caller names: 0 for the client itself, 1..4 for a face, -1
// when the variant names none of them.
long childNamed(const VARIANT& child) {
    if (child.vt != VT_I4) return -1;
    return child.lVal == CHILDID_SELF || faceChild(child.lVal) ? child.lVal : -1;
}

HRESULT giveText(const wchar_t* text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = text ? SysAllocString(text) : nullptr;
    if (!text) return S_FALSE;
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Puts a number in a variant the caller gave: a child's id (getFocus,
// navigate, hitTest), and also, whatever the name says, a role (getRole)
// and a set of state flags (getState), which the interface hands over the
// same way.
void giveChild(long number, VARIANT* out) {
    out->vt = VT_I4;
    out->lVal = number;
}

HWND viewedWindow() {
    return MainWindow.window;
}

HRESULT STDMETHODCALLTYPE queryInterface(IAccessible* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IAccessible)) {
        *out = self;
        self->lpVtbl->AddRef(self);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addRef(IAccessible*) {
    return static_cast<ULONG>(InterlockedIncrement(&AccessibleView.references));
}

ULONG STDMETHODCALLTYPE release(IAccessible*) {
    // Never below one: the object outlives every caller.
    const LONG left = InterlockedDecrement(&AccessibleView.references);
    return left > 0 ? static_cast<ULONG>(left) : 1;
}

// Screen readers call IAccessible directly; late binding is not offered.
HRESULT STDMETHODCALLTYPE getTypeInfoCount(IAccessible*, UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getTypeInfo(IAccessible*, UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE getIDsOfNames(IAccessible*, REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE invoke(IAccessible*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE getParent(IAccessible*, IDispatch** parent) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (!parent) return E_POINTER;
    *parent = nullptr;
    const AccessibilityCallTable* calls = accessibilityCalls();
    if (!calls) return E_FAIL;
    // The window's frame as the system describes it, as for any window.
    return calls->createStdAccessibleObject(viewedWindow(), OBJID_WINDOW, IID_IDispatch,
                                            reinterpret_cast<void**>(parent));
}

HRESULT STDMETHODCALLTYPE getChildCount(IAccessible*, long* count) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (!count) return E_POINTER;
    *count = FaceChildCount;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getChild(IAccessible*, VARIANT child, IDispatch** out) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (!out) return E_POINTER;
    *out = nullptr;
    // The faces are simple elements, spoken to through the client.
    return childNamed(child) > 0 ? S_FALSE : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE getName(IAccessible*, VARIANT child, BSTR* name) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    return giveText(which == CHILDID_SELF ? ClientName : faceChild(which)->name, name);
}

HRESULT STDMETHODCALLTYPE getValue(IAccessible*, VARIANT child, BSTR* value) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    if (which != CHILDID_SELF) return giveText(nullptr, value);
    wchar_t words[SoundWordsCapacity];
    describeSound(SampleGenerator, words, SoundWordsCapacity);
    return giveText(words, value);
}

HRESULT STDMETHODCALLTYPE getNothing(IAccessible*, VARIANT child, BSTR* text) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (childNamed(child) < 0) return E_INVALIDARG;
    return giveText(nullptr, text);
}

HRESULT STDMETHODCALLTYPE getRole(IAccessible*, VARIANT child, VARIANT* role) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    if (!role) return E_POINTER;
    giveChild(which == CHILDID_SELF ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_PUSHBUTTON, role);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getState(IAccessible*, VARIANT child, VARIANT* state) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    if (!state) return E_POINTER;
    const HWND window = viewedWindow();
    long flags = 0;
    if (!IsWindowVisible(window) || IsIconic(window)) flags |= STATE_SYSTEM_INVISIBLE;
    if (which == CHILDID_SELF) {
        flags |= STATE_SYSTEM_FOCUSABLE;
        if (GetFocus() == window) flags |= STATE_SYSTEM_FOCUSED;
    } else if (!IsWindowEnabled(window)) {
        // While the save dialog is up the faces take no press.
        flags |= STATE_SYSTEM_UNAVAILABLE;
    }
    giveChild(flags, state);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getHelpTopic(IAccessible*, BSTR* file, VARIANT, long* topic) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE getKeyboardShortcut(IAccessible*, VARIANT child, BSTR* key) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    return giveText(which == CHILDID_SELF ? nullptr : faceChild(which)->shortcut, key);
}

HRESULT STDMETHODCALLTYPE getFocus(IAccessible*, VARIANT* focus) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (!focus) return E_POINTER;
    // The faces never hold the focus themselves; the window does.
    if (GetFocus() == viewedWindow()) {
        giveChild(CHILDID_SELF, focus);
        return S_OK;
    }
    focus->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE getSelection(IAccessible*, VARIANT* selection) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (!selection) return E_POINTER;
    selection->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE getDefaultAction(IAccessible*, VARIANT child, BSTR* action) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    return giveText(which == CHILDID_SELF ? nullptr : PressAction, action);
}

HRESULT STDMETHODCALLTYPE select(IAccessible*, long, VARIANT child) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    return childNamed(child) < 0 ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
}

HRESULT STDMETHODCALLTYPE location(IAccessible*, long* left, long* top, long* width, long* height, VARIANT child) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    if (!left || !top || !width || !height) return E_POINTER;
    const HWND window = viewedWindow();
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    if (which == CHILDID_SELF) {
        RECT client = {};
        GetClientRect(window, &client);
        *left = origin.x;
        *top = origin.y;
        *width = client.right;
        *height = client.bottom;
        return S_OK;
    }
    const ScreenBox box = childLocation(which, origin.x, origin.y, MainWindow.dpi);
    *left = box.left;
    *top = box.top;
    *width = box.width;
    *height = box.height;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigate(IAccessible*, long direction, VARIANT start, VARIANT* end) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long from = childNamed(start);
    if (from < 0) return E_INVALIDARG;
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    long to = 0;
    if (from == CHILDID_SELF) {
        if (direction == NAVDIR_FIRSTCHILD) to = 1;
        if (direction == NAVDIR_LASTCHILD) to = FaceChildCount;
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
        to = from < FaceChildCount ? from + 1 : 0;
    } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
        to = from - 1;
    }
    if (to < 1) return S_FALSE;
    giveChild(to, end);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE hitTest(IAccessible*, long x, long y, VARIANT* found) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    if (!found) return E_POINTER;
    const HWND window = viewedWindow();
    POINT point = {x, y};
    RECT client = {};
    GetClientRect(window, &client);
    ScreenToClient(window, &point);
    if (!PtInRect(&client, point)) {
        found->vt = VT_EMPTY;
        return S_FALSE;
    }
    giveChild(childAt(static_cast<unsigned>(point.x), static_cast<unsigned>(point.y), MainWindow.dpi), found);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE doDefaultAction(IAccessible*, VARIANT child) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    const long which = childNamed(child);
    if (which < 0) return E_INVALIDARG;
    if (which == CHILDID_SELF) return DISP_E_MEMBERNOTFOUND;
    // The call comes in through the message loop; the press runs once it
    // has returned, so that nothing modal (the save dialog) runs inside it.
    PostMessageW(viewedWindow(), FacePressMessage, static_cast<WPARAM>(faceChild(which)->face), 0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE putText(IAccessible*, VARIANT, BSTR) {
    if (AccessibleView.ended) return CO_E_OBJNOTCONNECTED;
    return E_NOTIMPL;
}

// The object's function table, each slot filled by the name oleacc's C
// layout gives it, so that no function lands in its neighbour's place.
constexpr IAccessibleVtbl accessibleViewFunctions() {
    IAccessibleVtbl f = {};
    f.QueryInterface = queryInterface;
    f.AddRef = addRef;
    f.Release = release;
    f.GetTypeInfoCount = getTypeInfoCount;
    f.GetTypeInfo = getTypeInfo;
    f.GetIDsOfNames = getIDsOfNames;
    f.Invoke = invoke;
    f.get_accParent = getParent;
    f.get_accChildCount = getChildCount;
    f.get_accChild = getChild;
    f.get_accName = getName;
    f.get_accValue = getValue;
    f.get_accDescription = getNothing;
    f.get_accRole = getRole;
    f.get_accState = getState;
    f.get_accHelp = getNothing;
    f.get_accHelpTopic = getHelpTopic;
    f.get_accKeyboardShortcut = getKeyboardShortcut;
    f.get_accFocus = getFocus;
    f.get_accSelection = getSelection;
    f.get_accDefaultAction = getDefaultAction;
    f.accSelect = select;
    f.accLocation = location;
    f.accNavigate = navigate;
    f.accHitTest = hitTest;
    f.accDoDefaultAction = doDefaultAction;
    f.put_accName = putText;
    f.put_accValue = putText;
    return f;
}

IAccessibleVtbl AccessibleViewFunctions = accessibleViewFunctions();

AccessibleViewRecord AccessibleView = {{&AccessibleViewFunctions}, 1, false};

}  // namespace

LRESULT answerObjectRequest(HWND window, WPARAM wParam, LPARAM lParam) {
    // The object id comes as a 32-bit value, negative for the standard ones.
    // Without the accessibility library the system answers for the client too.
    const AccessibilityCallTable* calls = accessibilityCalls();
    if (calls && static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT) {
        return calls->lresultFromObject(IID_IAccessible, wParam, reinterpret_cast<IUnknown*>(&AccessibleView.object));
    }
    return DefWindowProcW(window, WM_GETOBJECT, wParam, lParam);
}

void announceSoundChanged() {
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, MainWindow.window, OBJID_CLIENT, CHILDID_SELF);
}

void endAccessibleView(HWND window) {
    if (window == MainWindow.window) AccessibleView.ended = true;
}
