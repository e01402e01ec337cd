#include "shell/automation_declarations.h"  // first: the interfaces the C way
#include "shell/automation_view.h"

#include <cstddef>
#include <cwchar>

#include "engine/sample_generator.h"
#include "platform/system_library.h"
#include "shell/accessible_faces.h"
#include "shell/display_scale.h"
#include "shell/main_window.h"

AutomationCallTable AutomationCalls = {};

namespace {

// The elements, in the order a client walks them: the root, the faces as
// MSAA numbers its children, then the sound.
constexpr int RootElement = 0;
constexpr int SoundElement = FaceChildCount + 1;
constexpr int ElementCount = SoundElement + 1;

constexpr wchar_t AnnouncementActivity[] = L"NewSound";  // names the kind of notification, never shown

struct AutomationElementRecord {
    IRawElementProviderSimple simple;  // first, so that the record is this interface
    IRawElementProviderFragment fragment;
    IRawElementProviderFragmentRoot fragmentRoot;  // answered for by the root alone
    UiaInvokeProvider invoke;                      // by the faces alone
    UiaWindowProvider windowPattern;               // by the root alone
    int element;
};

// What the providers report, as the UI thread last published it.
struct AutomationSnapshot {
    HWND window;  // nullptr until the first request or new sound
    unsigned dpi;
    bool ended;  // the window has gone
    wchar_t words[SoundWordsCapacity];
};

struct AutomationViewState {
    SRWLOCK lock;  // over shown: written by the UI thread, read by UI Automation's
    AutomationSnapshot shown;
    LONG references;  // kept for the callers' sake; the records are static
};

AutomationViewState View = {SRWLOCK_INIT, {nullptr, ModelDpi, false, {0}}, 1};

extern AutomationElementRecord Elements[ElementCount];

AutomationSnapshot snapshot() {
    AcquireSRWLockShared(&View.lock);
    const AutomationSnapshot copy = View.shown;
    ReleaseSRWLockShared(&View.lock);
    return copy;
}

bool available(const AutomationSnapshot& shown) {
    return shown.window && !shown.ended;
}

template <typename Interface>
AutomationElementRecord* recordHolding(Interface* self, size_t offset) {
    return reinterpret_cast<AutomationElementRecord*>(reinterpret_cast<char*>(self) - offset);
}
AutomationElementRecord* recordOf(IRawElementProviderSimple* self) {
    return recordHolding(self, offsetof(AutomationElementRecord, simple));
}
AutomationElementRecord* recordOf(IRawElementProviderFragment* self) {
    return recordHolding(self, offsetof(AutomationElementRecord, fragment));
}
AutomationElementRecord* recordOf(IRawElementProviderFragmentRoot* self) {
    return recordHolding(self, offsetof(AutomationElementRecord, fragmentRoot));
}
AutomationElementRecord* recordOf(UiaInvokeProvider* self) {
    return recordHolding(self, offsetof(AutomationElementRecord, invoke));
}
AutomationElementRecord* recordOf(UiaWindowProvider* self) {
    return recordHolding(self, offsetof(AutomationElementRecord, windowPattern));
}

bool isFace(int element) {
    return element >= 1 && element <= FaceChildCount;
}

ULONG addReference() {
    return static_cast<ULONG>(InterlockedIncrement(&View.references));
}

ULONG releaseReference() {
    // Never below one: the records outlive every caller.
    const LONG left = InterlockedDecrement(&View.references);
    return left > 0 ? static_cast<ULONG>(left) : 1;
}

// The interfaces of one element are one object, whichever was asked.
HRESULT queryElement(AutomationElementRecord* r, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IRawElementProviderSimple)) {
        *out = &r->simple;
    } else if (IsEqualIID(iid, IID_IRawElementProviderFragment)) {
        *out = &r->fragment;
    } else if (IsEqualIID(iid, IID_IRawElementProviderFragmentRoot) && r->element == RootElement) {
        *out = &r->fragmentRoot;
    } else if (IsEqualIID(iid, UiaWindowProviderIid) && r->element == RootElement) {
        *out = &r->windowPattern;
    } else if (IsEqualIID(iid, UiaInvokeProviderIid) && isFace(r->element)) {
        *out = &r->invoke;
    } else {
        return E_NOINTERFACE;
    }
    addReference();
    return S_OK;
}

template <typename Interface>
HRESULT STDMETHODCALLTYPE queryInterface(Interface* self, REFIID iid, void** out) {
    return queryElement(recordOf(self), iid, out);
}

template <typename Interface>
ULONG STDMETHODCALLTYPE addRef(Interface*) {
    return addReference();
}

template <typename Interface>
ULONG STDMETHODCALLTYPE release(Interface*) {
    return releaseReference();
}

HRESULT giveText(const wchar_t* text, VARIANT* out) {
    out->bstrVal = SysAllocString(text);
    if (!out->bstrVal) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

HRESULT giveNumber(int number, VARIANT* out) {
    out->vt = VT_I4;
    out->lVal = number;
    return S_OK;
}

HRESULT giveTruth(bool truth, VARIANT* out) {
    out->vt = VT_BOOL;
    out->boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Where an element lies in physical screen pixels; the root's is the
// window's, which its host reports.
ScreenBox elementBox(int element, const AutomationSnapshot& shown) {
    POINT origin = {0, 0};
    ClientToScreen(shown.window, &origin);
    if (element == SoundElement) return soundLocation(origin.x, origin.y, shown.dpi);
    return childLocation(element, origin.x, origin.y, shown.dpi);
}

bool boxHolds(const ScreenBox& box, long x, long y) {
    return x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
}

// IRawElementProviderSimple

HRESULT STDMETHODCALLTYPE getProviderOptions(IRawElementProviderSimple*, enum ProviderOptions* options) {
    if (!options) return E_POINTER;
    // In-process and free-threaded: UI Automation calls from threads of its
    // own, which the snapshot serves; COM threading would send every call
    // through the window's thread (and deadlocks Wine's client).
    *options = ProviderOptions_ServerSideProvider;
    return available(snapshot()) ? S_OK : UiaElementNotAvailable;
}

HRESULT STDMETHODCALLTYPE getPatternProvider(IRawElementProviderSimple* self, PATTERNID pattern, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!available(snapshot())) return UiaElementNotAvailable;
    AutomationElementRecord* r = recordOf(self);
    if (pattern == UIA_WindowPatternId && r->element == RootElement) {
        *out = reinterpret_cast<IUnknown*>(&r->windowPattern);
    } else if (pattern == UIA_InvokePatternId && isFace(r->element)) {
        *out = reinterpret_cast<IUnknown*>(&r->invoke);
    } else {
        return S_OK;
    }
    addReference();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getPropertyValue(IRawElementProviderSimple* self, PROPERTYID property, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    const int element = recordOf(self)->element;
    if (element == RootElement) {
        // The rest of the window's properties come from its host.
        if (property == UIA_NamePropertyId) return giveText(MainWindowTitle, out);
        if (property == UIA_ControlTypePropertyId) return giveNumber(UiaWindowControlType, out);
        return S_OK;
    }
    if (element == SoundElement) {
        if (property == UIA_NamePropertyId) return giveText(shown.words, out);
        if (property == UIA_ControlTypePropertyId) return giveNumber(UiaTextControlType, out);
        if (property == UIA_LiveSettingPropertyId) return giveNumber(UiaLivePolite, out);
        if (property == UIA_IsKeyboardFocusablePropertyId) return giveTruth(false, out);
        return S_OK;
    }
    const FaceChild* face = faceChild(element);
    if (property == UIA_NamePropertyId) return giveText(face->name, out);
    if (property == UIA_ControlTypePropertyId) return giveNumber(UiaButtonControlType, out);
    if (property == UIA_AcceleratorKeyPropertyId) return giveText(face->shortcut, out);
    // While the save dialog is up the faces take no press.
    if (property == UIA_IsEnabledPropertyId) return giveTruth(IsWindowEnabled(shown.window) != 0, out);
    // The keys act on the window, which holds the focus; a face never does.
    if (property == UIA_IsKeyboardFocusablePropertyId) return giveTruth(false, out);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getHostRawElementProvider(IRawElementProviderSimple* self, IRawElementProviderSimple** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    if (recordOf(self)->element != RootElement || !AutomationCalls.hostProviderFromHwnd) return S_OK;
    return AutomationCalls.hostProviderFromHwnd(shown.window, out);
}

// IRawElementProviderFragment

// The element in that direction from element, or -1 where there is none.
int neighbour(int element, enum NavigateDirection direction) {
    if (element == RootElement) {
        if (direction == NavigateDirection_FirstChild) return 1;
        if (direction == NavigateDirection_LastChild) return SoundElement;
        return -1;  // the root's parent and siblings are its host's to tell
    }
    if (direction == NavigateDirection_Parent) return RootElement;
    if (direction == NavigateDirection_NextSibling && element < SoundElement) return element + 1;
    if (direction == NavigateDirection_PreviousSibling && element > 1) return element - 1;
    return -1;
}

HRESULT STDMETHODCALLTYPE navigate(IRawElementProviderFragment* self, enum NavigateDirection direction,
                                   IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!available(snapshot())) return UiaElementNotAvailable;
    const int to = neighbour(recordOf(self)->element, direction);
    if (to < 0) return S_OK;
    *out = &Elements[to].fragment;
    addReference();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getRuntimeId(IRawElementProviderFragment* self, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!available(snapshot())) return UiaElementNotAvailable;
    const int element = recordOf(self)->element;
    // The root's is its window's, which the host gives.
    if (element == RootElement) return S_OK;
    SAFEARRAY* id = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!id) return E_OUTOFMEMORY;
    LONG parts[2] = {UiaAppendRuntimeId, element};
    for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(id, &i, &parts[i]);
    *out = id;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getBoundingRectangle(IRawElementProviderFragment* self, struct UiaRect* out) {
    if (!out) return E_POINTER;
    *out = {0, 0, 0, 0};
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    const int element = recordOf(self)->element;
    if (element == RootElement) return S_OK;
    const ScreenBox box = elementBox(element, shown);
    *out = {static_cast<double>(box.left), static_cast<double>(box.top), static_cast<double>(box.width),
            static_cast<double>(box.height)};
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getEmbeddedFragmentRoots(IRawElementProviderFragment*, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return available(snapshot()) ? S_OK : UiaElementNotAvailable;
}

HRESULT STDMETHODCALLTYPE setFocus(IRawElementProviderFragment* self) {
    if (!available(snapshot())) return UiaElementNotAvailable;
    // The window keeps the focus for its keys; the parts cannot take it.
    return recordOf(self)->element == RootElement ? S_OK : UiaInvalidOperation;
}

HRESULT STDMETHODCALLTYPE getFragmentRoot(IRawElementProviderFragment*, IRawElementProviderFragmentRoot** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!available(snapshot())) return UiaElementNotAvailable;
    *out = &Elements[RootElement].fragmentRoot;
    addReference();
    return S_OK;
}

// IRawElementProviderFragmentRoot

HRESULT STDMETHODCALLTYPE elementProviderFromPoint(IRawElementProviderFragmentRoot*, double x, double y,
                                                   IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    const long screenX = static_cast<long>(x), screenY = static_cast<long>(y);
    POINT point = {screenX, screenY};
    RECT client = {};
    GetClientRect(shown.window, &client);
    ScreenToClient(shown.window, &point);
    if (!PtInRect(&client, point)) return S_OK;
    int found = static_cast<int>(childAt(static_cast<unsigned>(point.x), static_cast<unsigned>(point.y), shown.dpi));
    if (found == 0 && boxHolds(elementBox(SoundElement, shown), screenX, screenY)) found = SoundElement;
    *out = &Elements[found].fragment;
    addReference();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE getFocus(IRawElementProviderFragmentRoot*, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return available(snapshot()) ? S_OK : UiaElementNotAvailable;
}

// IInvokeProvider

HRESULT STDMETHODCALLTYPE invokeFace(UiaInvokeProvider* self) {
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    if (!IsWindowEnabled(shown.window)) return UiaElementNotEnabled;
    // Pressed on the window's own thread once this call has returned, as
    // MSAA's default action is, so nothing modal runs inside the call.
    PostMessageW(shown.window, FacePressMessage, static_cast<WPARAM>(faceChild(recordOf(self)->element)->face), 0);
    return S_OK;
}

// IWindowProvider: the set minimises and closes, and has one size.

HRESULT STDMETHODCALLTYPE setVisualState(UiaWindowProvider*, int state) {
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    if (state == UiaWindowMaximized) return UiaInvalidOperation;
    // As the system menu's Minimise and Restore do.
    PostMessageW(shown.window, WM_SYSCOMMAND, state == UiaWindowMinimized ? SC_MINIMIZE : SC_RESTORE, 0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE closeWindow(UiaWindowProvider*) {
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    if (!IsWindowEnabled(shown.window)) return UiaElementNotEnabled;
    PostMessageW(shown.window, FacePressMessage, static_cast<WPARAM>(ZoneClose), 0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE waitForInputIdle(UiaWindowProvider*, int milliseconds, BOOL* idle) {
    if (!idle) return E_POINTER;
    *idle = FALSE;
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    // The window's thread is idle once it has come round to a message.
    DWORD_PTR answer = 0;
    const UINT wait = static_cast<UINT>(milliseconds < 0 ? 0 : milliseconds);
    *idle = SendMessageTimeoutW(shown.window, WM_NULL, 0, 0, SMTO_NORMAL, wait, &answer) != 0;
    return S_OK;
}

HRESULT giveWindowTruth(BOOL truth, BOOL* out) {
    if (!out) return E_POINTER;
    *out = FALSE;
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    *out = truth;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE canMaximize(UiaWindowProvider*, BOOL* can) {
    return giveWindowTruth(FALSE, can);
}

HRESULT STDMETHODCALLTYPE canMinimize(UiaWindowProvider*, BOOL* can) {
    return giveWindowTruth(TRUE, can);
}

HRESULT STDMETHODCALLTYPE isModal(UiaWindowProvider*, BOOL* modal) {
    return giveWindowTruth(FALSE, modal);
}

HRESULT STDMETHODCALLTYPE isTopmost(UiaWindowProvider*, BOOL* topmost) {
    const HWND window = snapshot().window;
    return giveWindowTruth((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, topmost);
}

HRESULT STDMETHODCALLTYPE visualState(UiaWindowProvider*, int* state) {
    if (!state) return E_POINTER;
    *state = UiaWindowNormal;
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    if (IsIconic(shown.window)) *state = UiaWindowMinimized;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE interactionState(UiaWindowProvider*, int* state) {
    if (!state) return E_POINTER;
    *state = UiaWindowReadyForUserInteraction;
    const AutomationSnapshot shown = snapshot();
    if (!available(shown)) return UiaElementNotAvailable;
    // The save dialog and the error box hold the window disabled.
    if (!IsWindowEnabled(shown.window)) *state = UiaWindowBlockedByModalWindow;
    return S_OK;
}

// The function tables, each slot filled by its name in the interface's C
// layout, so that no function lands in its neighbour's place.

IRawElementProviderSimpleVtbl simpleFunctions() {
    IRawElementProviderSimpleVtbl f = {};
    f.QueryInterface = queryInterface<IRawElementProviderSimple>;
    f.AddRef = addRef<IRawElementProviderSimple>;
    f.Release = release<IRawElementProviderSimple>;
    f.get_ProviderOptions = getProviderOptions;
    f.GetPatternProvider = getPatternProvider;
    f.GetPropertyValue = getPropertyValue;
    f.get_HostRawElementProvider = getHostRawElementProvider;
    return f;
}

IRawElementProviderFragmentVtbl fragmentFunctions() {
    IRawElementProviderFragmentVtbl f = {};
    f.QueryInterface = queryInterface<IRawElementProviderFragment>;
    f.AddRef = addRef<IRawElementProviderFragment>;
    f.Release = release<IRawElementProviderFragment>;
    f.Navigate = navigate;
    f.GetRuntimeId = getRuntimeId;
    f.get_BoundingRectangle = getBoundingRectangle;
    f.GetEmbeddedFragmentRoots = getEmbeddedFragmentRoots;
    f.SetFocus = setFocus;
    f.get_FragmentRoot = getFragmentRoot;
    return f;
}

IRawElementProviderFragmentRootVtbl fragmentRootFunctions() {
    IRawElementProviderFragmentRootVtbl f = {};
    f.QueryInterface = queryInterface<IRawElementProviderFragmentRoot>;
    f.AddRef = addRef<IRawElementProviderFragmentRoot>;
    f.Release = release<IRawElementProviderFragmentRoot>;
    f.ElementProviderFromPoint = elementProviderFromPoint;
    f.GetFocus = getFocus;
    return f;
}

UiaInvokeProviderFunctions invokeFunctions() {
    UiaInvokeProviderFunctions f = {};
    f.QueryInterface = queryInterface<UiaInvokeProvider>;
    f.AddRef = addRef<UiaInvokeProvider>;
    f.Release = release<UiaInvokeProvider>;
    f.Invoke = invokeFace;
    return f;
}

UiaWindowProviderFunctions windowFunctions() {
    UiaWindowProviderFunctions f = {};
    f.QueryInterface = queryInterface<UiaWindowProvider>;
    f.AddRef = addRef<UiaWindowProvider>;
    f.Release = release<UiaWindowProvider>;
    f.SetVisualState = setVisualState;
    f.Close = closeWindow;
    f.WaitForInputIdle = waitForInputIdle;
    f.get_CanMaximize = canMaximize;
    f.get_CanMinimize = canMinimize;
    f.get_IsModal = isModal;
    f.get_WindowVisualState = visualState;
    f.get_WindowInteractionState = interactionState;
    f.get_IsTopmost = isTopmost;
    return f;
}

IRawElementProviderSimpleVtbl SimpleFunctions = simpleFunctions();
IRawElementProviderFragmentVtbl FragmentFunctions = fragmentFunctions();
IRawElementProviderFragmentRootVtbl FragmentRootFunctions = fragmentRootFunctions();
const UiaInvokeProviderFunctions InvokeFunctions = invokeFunctions();
const UiaWindowProviderFunctions WindowFunctions = windowFunctions();

constexpr AutomationElementRecord elementRecord(int element) {
    return {{&SimpleFunctions}, {&FragmentFunctions}, {&FragmentRootFunctions}, {&InvokeFunctions}, {&WindowFunctions},
            element};
}

AutomationElementRecord Elements[ElementCount] = {
    elementRecord(0), elementRecord(1), elementRecord(2), elementRecord(3), elementRecord(4), elementRecord(5),
};
static_assert(ElementCount == 6, "one record per element");

}  // namespace

void loadAutomationCalls() {
    // Kept loaded for the run; each call looked up once.
    const HMODULE core = loadSystemLibrary(L"uiautomationcore.dll");
    AutomationCallTable& t = AutomationCalls;
    takeSystemCall(core, "UiaReturnRawElementProvider", t.returnRawElementProvider);
    takeSystemCall(core, "UiaHostProviderFromHwnd", t.hostProviderFromHwnd);
    takeSystemCall(core, "UiaRaiseAutomationEvent", t.raiseAutomationEvent);
    takeSystemCall(core, "UiaRaiseNotificationEvent", t.raiseNotificationEvent);
    takeSystemCall(core, "UiaDisconnectProvider", t.disconnectProvider);
    // Without the two every provider needs there is no view at all.
    if (!t.returnRawElementProvider || !t.hostProviderFromHwnd) t = {};
}

bool asksForAutomation(LPARAM objectId) {
    // The object id comes as a 32-bit value, negative for the standard ones.
    return static_cast<LONG>(static_cast<DWORD>(objectId)) == UiaRootObjectId;
}

void publishAutomationView() {
    AutomationSnapshot fresh = {MainWindow.window, MainWindow.dpi, false, {0}};
    describeSound(SampleGenerator, fresh.words, SoundWordsCapacity);
    AcquireSRWLockExclusive(&View.lock);
    fresh.ended = View.shown.ended;
    View.shown = fresh;
    ReleaseSRWLockExclusive(&View.lock);
}

LRESULT answerAutomationRequest(HWND window, WPARAM wParam, LPARAM lParam) {
    if (!AutomationCalls.returnRawElementProvider || window != MainWindow.window || snapshot().ended) {
        return DefWindowProcW(window, WM_GETOBJECT, wParam, lParam);
    }
    publishAutomationView();
    return AutomationCalls.returnRawElementProvider(window, wParam, lParam, &Elements[RootElement].simple);
}

void announceSoundToAutomation() {
    publishAutomationView();
    const AutomationSnapshot shown = snapshot();
    if (shown.ended) return;
    IRawElementProviderSimple* sound = &Elements[SoundElement].simple;
    // One announcement, never two: a reader that heard both would speak twice.
    if (AutomationCalls.raiseNotificationEvent) {
        BSTR words = SysAllocString(shown.words);
        BSTR activity = SysAllocString(AnnouncementActivity);
        if (words && activity) {
            AutomationCalls.raiseNotificationEvent(sound, UiaNotificationActionCompleted,
                                                   UiaNotificationImportantMostRecent, words, activity);
        }
        SysFreeString(words);
        SysFreeString(activity);
    } else if (AutomationCalls.raiseAutomationEvent) {
        AutomationCalls.raiseAutomationEvent(sound, UiaLiveRegionChangedEvent);
    }
}

void endAutomationView(HWND window) {
    if (window != MainWindow.window) return;
    // While the providers still answer: the system may ask them who they are.
    if (AutomationCalls.returnRawElementProvider) AutomationCalls.returnRawElementProvider(window, 0, 0, nullptr);
    if (AutomationCalls.disconnectProvider) {
        for (AutomationElementRecord& r : Elements) AutomationCalls.disconnectProvider(&r.simple);
    }
    AcquireSRWLockExclusive(&View.lock);
    View.shown.ended = true;
    ReleaseSRWLockExclusive(&View.lock);
}
