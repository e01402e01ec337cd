// The window's UI Automation providers, called in the program's own process
// as UI Automation calls them, for what Wine's client cannot ask from
// another process (boxes, patterns, events): every face's box at two DPIs
// against the MSAA object's, each Invoke against what its face does, one
// announcement per new sound by whichever channel the system has, and
// every call failing once the window has gone. The program's calls into
// uiautomationcore.dll go through recorders planted in its call table
// (AutomationCalls), which forward to the system's; the notification,
// which Wine 8 lacks, is stood in for, or taken away as on Windows before
// 10 1709.
#include <gtest/gtest.h>

#include "shell/automation_declarations.h"  // first: the interfaces the C way
#include "shell/automation_view.h"

#include <oleacc.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"
#include "shell/accessible_faces.h"
#include "shell/display_scale.h"
#include "shell/main_window.h"
#include "shell/save_command.h"
#include "shell/sound_history.h"

namespace {

constexpr int ElementCount = FaceChildCount + 2;  // the root, the faces, the sound
constexpr int SoundElement = FaceChildCount + 1;

// What the program asked of UI Automation.
struct AutomationWatchRecord {
    AutomationCallTable system;  // the system's own calls, as the program looked them up
    IRawElementProviderSimple* answered;  // the provider the last WM_GETOBJECT was answered with
    int withdrawals;                      // answers with no provider: the window going
    int notifications;
    IRawElementProviderSimple* notifiedOn;
    int notifiedKind, notifiedProcessing;
    std::wstring notifiedWords;
    int liveRegionChanges;
    IRawElementProviderSimple* changedOn;
    int otherEvents;
    int disconnects;
    IRawElementProviderSimple* disconnected[ElementCount + 2];
};
AutomationWatchRecord Watch;

LRESULT WINAPI watchedReturn(HWND window, WPARAM wParam, LPARAM lParam, IRawElementProviderSimple* provider) {
    if (provider) {
        Watch.answered = provider;
    } else {
        ++Watch.withdrawals;
    }
    return Watch.system.returnRawElementProvider(window, wParam, lParam, provider);
}

HRESULT WINAPI watchedEvent(IRawElementProviderSimple* provider, EVENTID event) {
    if (event == UiaLiveRegionChangedEvent) {
        ++Watch.liveRegionChanges;
        Watch.changedOn = provider;
    } else {
        ++Watch.otherEvents;
    }
    return Watch.system.raiseAutomationEvent ? Watch.system.raiseAutomationEvent(provider, event) : S_OK;
}

// Stands in for UiaRaiseNotificationEvent, which Wine 8 does not have.
HRESULT WINAPI notificationStandIn(IRawElementProviderSimple* provider, int kind, int processing, BSTR words,
                                   BSTR activity) {
    ++Watch.notifications;
    Watch.notifiedOn = provider;
    Watch.notifiedKind = kind;
    Watch.notifiedProcessing = processing;
    Watch.notifiedWords = words ? words : L"";
    return activity ? S_OK : E_INVALIDARG;
}

HRESULT WINAPI watchedDisconnect(IRawElementProviderSimple* provider) {
    if (Watch.disconnects < ElementCount + 2) Watch.disconnected[Watch.disconnects] = provider;
    ++Watch.disconnects;
    return Watch.system.disconnectProvider ? Watch.system.disconnectProvider(provider) : S_OK;
}

void plantRecorders(bool withNotification) {
    AutomationCalls.returnRawElementProvider = watchedReturn;
    AutomationCalls.raiseAutomationEvent = watchedEvent;
    AutomationCalls.raiseNotificationEvent = withNotification ? notificationStandIn : nullptr;
    AutomationCalls.disconnectProvider = watchedDisconnect;
}

void clearEvents() {
    Watch.notifications = Watch.liveRegionChanges = Watch.otherEvents = 0;
    Watch.notifiedOn = Watch.changedOn = nullptr;
    Watch.notifiedWords.clear();
}

// Made once, as start-up makes it: the class can only be registered once per process.
HWND programWindow() {
    static HWND window = [] {
        MainWindow.instance = GetModuleHandleW(nullptr);
        loadAutomationCalls();
        Watch.system = AutomationCalls;
        plantRecorders(true);
        registerMainWindowClass();
        createMainWindow();
        return MainWindow.window;
    }();
    return window;
}

// Everything a message posted by a call asks is done.
void handlePosted() {
    MSG posted;
    while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) {
        if (posted.message != WM_QUIT) DispatchMessageW(&posted);
    }
}

// One element's interfaces, as a client holds them.
struct Element {
    IRawElementProviderSimple* simple;
    IRawElementProviderFragment* fragment;
};

struct ElementTree {
    Element elements[ElementCount];  // the root, then its children in order
    int children;
};

IRawElementProviderFragment* fragmentOf(IRawElementProviderSimple* simple) {
    void* fragment = nullptr;
    if (!simple || FAILED(simple->lpVtbl->QueryInterface(simple, IID_IRawElementProviderFragment, &fragment))) {
        return nullptr;
    }
    return static_cast<IRawElementProviderFragment*>(fragment);
}

IRawElementProviderSimple* simpleOf(IRawElementProviderFragment* fragment) {
    void* simple = nullptr;
    if (!fragment || FAILED(fragment->lpVtbl->QueryInterface(fragment, IID_IRawElementProviderSimple, &simple))) {
        return nullptr;
    }
    return static_cast<IRawElementProviderSimple*>(simple);
}

// The root the window answers WM_GETOBJECT with, and its children walked
// from the first as a client walks them.
ElementTree readTree() {
    ElementTree tree = {};
    Watch.answered = nullptr;
    SendMessageW(programWindow(), WM_GETOBJECT, 0, static_cast<LPARAM>(UiaRootObjectId));
    tree.elements[0] = {Watch.answered, fragmentOf(Watch.answered)};
    if (!tree.elements[0].fragment) return tree;
    IRawElementProviderFragment* next = nullptr;
    tree.elements[0].fragment->lpVtbl->Navigate(tree.elements[0].fragment, NavigateDirection_FirstChild, &next);
    while (next && tree.children + 1 < ElementCount) {
        ++tree.children;
        tree.elements[tree.children] = {simpleOf(next), next};
        next = nullptr;
        tree.elements[tree.children].fragment->lpVtbl->Navigate(tree.elements[tree.children].fragment,
                                                                NavigateDirection_NextSibling, &next);
    }
    return tree;
}

std::wstring nameOf(IRawElementProviderSimple* simple) {
    VARIANT name;
    VariantInit(&name);
    simple->lpVtbl->GetPropertyValue(simple, UIA_NamePropertyId, &name);
    std::wstring text = name.vt == VT_BSTR && name.bstrVal ? name.bstrVal : L"<none>";
    VariantClear(&name);
    return text;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

std::wstring wordsOfTheSound() {
    wchar_t words[SoundWordsCapacity];
    describeSound(SampleGenerator, words, SoundWordsCapacity);
    return words;
}

IAccessible* msaaObject() {
    IAccessible* object = nullptr;
    AccessibleObjectFromWindow(programWindow(), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                               reinterpret_cast<void**>(&object));
    return object;
}

VARIANT childVariant(long child) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = child;
    return v;
}

// The tree is the root, the four faces as Buttons in MSAA's order, and the
// sound as Text, whichever way a client walks it.
TEST(AutomationView, TheTreeIsTheRootTheFacesAndTheSound) {
    ASSERT_NE(programWindow(), nullptr);
    ASSERT_NE(Watch.system.returnRawElementProvider, nullptr) << "no UI Automation in this system";
    const ElementTree tree = readTree();
    ASSERT_NE(tree.elements[0].fragment, nullptr) << "WM_GETOBJECT gave no root provider";
    ASSERT_EQ(tree.children, ElementCount - 1);
    for (int i = 1; i < ElementCount; ++i) {
        const Element& e = tree.elements[i];
        const std::wstring wanted = i == SoundElement ? wordsOfTheSound() : faceChild(i)->name;
        EXPECT_EQ(narrow(nameOf(e.simple)), narrow(wanted)) << "element " << i;
        IRawElementProviderFragment* back = nullptr;
        e.fragment->lpVtbl->Navigate(e.fragment, NavigateDirection_Parent, &back);
        EXPECT_EQ(simpleOf(back), tree.elements[0].simple) << "element " << i << "'s parent";
        if (i > 1) {
            e.fragment->lpVtbl->Navigate(e.fragment, NavigateDirection_PreviousSibling, &back);
            EXPECT_EQ(back, tree.elements[i - 1].fragment) << "element " << i << "'s previous sibling";
        }
        IRawElementProviderFragmentRoot* root = nullptr;
        e.fragment->lpVtbl->get_FragmentRoot(e.fragment, &root);
        void* rootSimple = nullptr;
        if (root) {
            root->lpVtbl->QueryInterface(root, IID_IRawElementProviderSimple, &rootSimple);
        }
        EXPECT_EQ(rootSimple, tree.elements[0].simple) << "element " << i << "'s fragment root";
        // Only a face is pressed; the sound is only read.
        IUnknown* invoke = nullptr;
        e.simple->lpVtbl->GetPatternProvider(e.simple, UIA_InvokePatternId, &invoke);
        EXPECT_EQ(invoke != nullptr, i != SoundElement) << "element " << i << "'s Invoke pattern";
    }
    IRawElementProviderFragment* last = nullptr;
    tree.elements[0].fragment->lpVtbl->Navigate(tree.elements[0].fragment, NavigateDirection_LastChild, &last);
    EXPECT_EQ(last, tree.elements[SoundElement].fragment) << "the root's last child is not the sound";
    enum ProviderOptions options = {};
    tree.elements[0].simple->lpVtbl->get_ProviderOptions(tree.elements[0].simple, &options);
    EXPECT_EQ(options, ProviderOptions_ServerSideProvider) << "COM threading deadlocks Wine's client";
}

// The root is a window that minimises and closes but has one size.
TEST(AutomationView, TheRootIsAWindowOfOneSize) {
    const ElementTree tree = readTree();
    IRawElementProviderSimple* root = tree.elements[0].simple;
    ASSERT_NE(root, nullptr);
    IUnknown* pattern = nullptr;
    root->lpVtbl->GetPatternProvider(root, UIA_WindowPatternId, &pattern);
    ASSERT_NE(pattern, nullptr) << "the root has no Window pattern";
    UiaWindowProvider* window = reinterpret_cast<UiaWindowProvider*>(pattern);
    BOOL can = TRUE;
    EXPECT_EQ(window->lpVtbl->get_CanMaximize(window, &can), S_OK);
    EXPECT_FALSE(can);
    EXPECT_EQ(window->lpVtbl->get_CanMinimize(window, &can), S_OK);
    EXPECT_TRUE(can);
    EXPECT_EQ(window->lpVtbl->SetVisualState(window, UiaWindowMaximized), UiaInvalidOperation);
    int state = -1;
    EnableWindow(programWindow(), FALSE);
    window->lpVtbl->get_WindowInteractionState(window, &state);
    EXPECT_EQ(state, UiaWindowBlockedByModalWindow) << "while a dialog holds the window";
    EnableWindow(programWindow(), TRUE);
    window->lpVtbl->get_WindowInteractionState(window, &state);
    EXPECT_EQ(state, UiaWindowReadyForUserInteraction);
}

// Each face's box is the MSAA object's for it, in physical pixels, at 96
// and at 192 DPI, and a point inside it finds it.
TEST(AutomationView, EveryFaceLiesWhereMsaaSaysAtEachDpi) {
    HWND window = programWindow();
    IAccessible* msaa = msaaObject();
    ASSERT_NE(msaa, nullptr);
    for (const unsigned dpi : {192u, 96u}) {
        RECT suggested = {50, 40, 50 + screenEdge(400, dpi), 40 + screenEdge(300, dpi)};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        ASSERT_EQ(MainWindow.dpi, dpi);
        const ElementTree tree = readTree();
        ASSERT_EQ(tree.children, ElementCount - 1) << dpi << " DPI";
        void* found = nullptr;
        tree.elements[0].simple->lpVtbl->QueryInterface(tree.elements[0].simple,
                                                         IID_IRawElementProviderFragmentRoot, &found);
        IRawElementProviderFragmentRoot* root = static_cast<IRawElementProviderFragmentRoot*>(found);
        ASSERT_NE(root, nullptr);
        for (long child = 1; child <= FaceChildCount; ++child) {
            long left = 0, top = 0, width = 0, height = 0;
            ASSERT_EQ(msaa->lpVtbl->accLocation(msaa, &left, &top, &width, &height, childVariant(child)), S_OK);
            UiaRect box = {};
            IRawElementProviderFragment* face = tree.elements[child].fragment;
            EXPECT_EQ(face->lpVtbl->get_BoundingRectangle(face, &box), S_OK);
            const std::string name = narrow(faceChild(child)->name) + " at " + std::to_string(dpi) + " DPI";
            EXPECT_EQ(box.left, static_cast<double>(left)) << name;
            EXPECT_EQ(box.top, static_cast<double>(top)) << name;
            EXPECT_EQ(box.width, static_cast<double>(width)) << name;
            EXPECT_EQ(box.height, static_cast<double>(height)) << name;
            IRawElementProviderFragment* hit = nullptr;
            root->lpVtbl->ElementProviderFromPoint(root, left + width / 2, top + height / 2, &hit);
            EXPECT_EQ(hit, face) << "the point in the middle of " << name;
        }
        // The sound is shown on the television's screen, left of the faces.
        UiaRect sound = {}, next = {};
        tree.elements[SoundElement].fragment->lpVtbl->get_BoundingRectangle(tree.elements[SoundElement].fragment,
                                                                            &sound);
        tree.elements[1].fragment->lpVtbl->get_BoundingRectangle(tree.elements[1].fragment, &next);
        EXPECT_GT(sound.width, 0) << dpi << " DPI";
        EXPECT_LT(sound.left + sound.width, next.left) << dpi << " DPI";
        EXPECT_EQ(sound.width, static_cast<double>(screenEdge(291, dpi) - screenEdge(30, dpi))) << dpi << " DPI";
        IRawElementProviderFragment* hit = nullptr;
        root->lpVtbl->ElementProviderFromPoint(root, sound.left + sound.width / 2, sound.top + sound.height / 2, &hit);
        EXPECT_EQ(hit, tree.elements[SoundElement].fragment) << "the middle of the screen at " << dpi << " DPI";
        root->lpVtbl->ElementProviderFromPoint(root, suggested.left - 5, suggested.top - 5, &hit);
        EXPECT_EQ(hit, nullptr) << "a point beside the window at " << dpi << " DPI";
    }
    msaa->lpVtbl->Release(msaa);
}

// The save dialog an Invoke opened, seen and cancelled from inside its own loop.
bool SaveDialogCameUp;

void CALLBACK cancelSaveDialog(HWND, UINT, UINT_PTR, DWORD) {
    if (HWND dialog = FindWindowW(nullptr, L"Save sample as...")) {
        SaveDialogCameUp = true;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

double SoundBefore[SampleCount];

struct InvokeCase {
    long child;
    bool newSound, plays, saveDialog;
};

// Next! makes a new sound, Play plays, save... shows the dialog; the close
// mark's Invoke is the last test's, which ends the window.
const InvokeCase InvokeCases[] = {
    {1, true, false, false},
    {2, false, true, false},
    {3, false, false, true},
};

UiaInvokeProvider* invokeOf(IRawElementProviderSimple* simple) {
    IUnknown* pattern = nullptr;
    simple->lpVtbl->GetPatternProvider(simple, UIA_InvokePatternId, &pattern);
    return reinterpret_cast<UiaInvokeProvider*>(pattern);
}

// Each Invoke does what pressing its face does, once the call has
// returned, on the window's thread; none while a dialog holds the window.
TEST(AutomationView, EachInvokeDoesWhatItsFaceDoes) {
    initSaveDialog();
    const ElementTree tree = readTree();
    ASSERT_EQ(tree.children, ElementCount - 1);
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, cancelSaveDialog);
    for (const InvokeCase& c : InvokeCases) {
        const std::string name = narrow(faceChild(c.child)->name);
        UiaInvokeProvider* invoke = invokeOf(tree.elements[c.child].simple);
        ASSERT_NE(invoke, nullptr) << name;
        stopPlayback();
        handlePosted();
        std::memcpy(SoundBefore, SampleBuffer, sizeof SoundBefore);
        SaveDialogCameUp = false;

        EnableWindow(programWindow(), FALSE);
        EXPECT_EQ(invoke->lpVtbl->Invoke(invoke), UiaElementNotEnabled) << name << " while a dialog is up";
        handlePosted();
        EnableWindow(programWindow(), TRUE);
        EXPECT_EQ(std::memcmp(SoundBefore, SampleBuffer, sizeof SoundBefore), 0) << name << " while a dialog is up";
        EXPECT_FALSE(playbackSnapshot().playing) << name << " while a dialog is up";

        EXPECT_EQ(invoke->lpVtbl->Invoke(invoke), S_OK) << name;
        EXPECT_EQ(std::memcmp(SoundBefore, SampleBuffer, sizeof SoundBefore), 0)
            << name << " acted inside the call, not once it had returned";
        handlePosted();
        EXPECT_EQ(std::memcmp(SoundBefore, SampleBuffer, sizeof SoundBefore) != 0, c.newSound) << name;
        EXPECT_EQ(playbackSnapshot().playing, c.plays) << name;
        EXPECT_EQ(SaveDialogCameUp, c.saveDialog) << name;
        EXPECT_TRUE(IsWindow(programWindow())) << name;
    }
    KillTimer(nullptr, timer);
    stopPlayback();
}

struct AnnouncementCase {
    const char* what;
    bool notificationPresent;
    bool sendsKey;  // a key, else Play
    WPARAM key;
    bool announced;
};

// Windows 10 1709 and later have the notification; Windows 7 to 10 1703
// (and Wine 8) do not, and the live region tells of the change instead.
const AnnouncementCase AnnouncementCases[] = {
    {"Next! with the notification", true, true, 'N', true},
    {"Backspace with the notification", true, true, VK_BACK, true},
    {"Play with the notification", true, false, 0, false},
    {"Next! without it", false, true, 'N', true},
    {"Backspace without it", false, true, VK_BACK, true},
    {"Play without it", false, false, 0, false},
};

// A new sound is announced once, with its words, by the notification where
// the system has it and by the Text's live region where it does not, never
// both; Play makes no new sound and announces nothing.
TEST(AutomationView, EachNewSoundIsAnnouncedOnceByWhicheverChannelTheSystemHas) {
    HWND window = programWindow();
    const ElementTree tree = readTree();
    ASSERT_EQ(tree.children, ElementCount - 1);
    IRawElementProviderSimple* sound = tree.elements[SoundElement].simple;
    SoundHistory = SoundHistoryRecord{};  // as at start-up, before any Next!
    for (const AnnouncementCase& c : AnnouncementCases) {
        plantRecorders(c.notificationPresent);
        // Two sounds, so that Backspace has one to go back to.
        SendMessageW(window, WM_KEYDOWN, 'N', 1);
        SendMessageW(window, WM_KEYDOWN, 'N', 1);
        clearEvents();
        if (c.sendsKey) {
            SendMessageW(window, WM_KEYDOWN, c.key, 1);
        } else {
            SendMessageW(window, WM_KEYDOWN, VK_SPACE, 1);
        }
        handlePosted();
        const int wantedNotifications = c.announced && c.notificationPresent ? 1 : 0;
        const int wantedChanges = c.announced && !c.notificationPresent ? 1 : 0;
        EXPECT_EQ(Watch.notifications, wantedNotifications) << c.what;
        EXPECT_EQ(Watch.liveRegionChanges, wantedChanges) << c.what;
        EXPECT_EQ(Watch.otherEvents, 0) << c.what;
        if (wantedNotifications) {
            EXPECT_EQ(Watch.notifiedOn, sound) << c.what << ": not on the sound's element";
            EXPECT_EQ(narrow(Watch.notifiedWords), narrow(wordsOfTheSound())) << c.what;
            EXPECT_EQ(Watch.notifiedKind, UiaNotificationActionCompleted) << c.what;
            EXPECT_EQ(Watch.notifiedProcessing, UiaNotificationImportantMostRecent) << c.what;
        }
        if (wantedChanges) {
            EXPECT_EQ(Watch.changedOn, sound) << c.what << ": not on the sound's element";
        }
        // What the live region's reader reads: the new words, and a polite region.
        EXPECT_EQ(narrow(nameOf(sound)), narrow(wordsOfTheSound())) << c.what;
        VARIANT live;
        VariantInit(&live);
        sound->lpVtbl->GetPropertyValue(sound, UIA_LiveSettingPropertyId, &live);
        EXPECT_EQ(live.vt, VT_I4) << c.what;
        EXPECT_EQ(live.lVal, UiaLivePolite) << c.what;
    }
    stopPlayback();
    plantRecorders(true);
}

// Where the system has no UI Automation (loadAutomationCalls found no
// uiautomationcore.dll), the window answers its request as any window does,
// a new sound raises nothing, and MSAA's object is there as always.
TEST(AutomationView, WithoutUiAutomationTheWindowAnswersMsaaAlone) {
    HWND window = programWindow();
    const AutomationCallTable planted = AutomationCalls;
    AutomationCalls = {};
    Watch.answered = nullptr;
    EXPECT_EQ(SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(UiaRootObjectId)),
              DefWindowProcW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(UiaRootObjectId)));
    SendMessageW(window, WM_KEYDOWN, 'N', 1);
    IAccessible* msaa = msaaObject();
    ASSERT_NE(msaa, nullptr) << "no MSAA object without UI Automation";
    BSTR value = nullptr;
    EXPECT_EQ(msaa->lpVtbl->get_accValue(msaa, childVariant(CHILDID_SELF), &value), S_OK);
    EXPECT_EQ(narrow(value ? value : L""), narrow(wordsOfTheSound()));
    SysFreeString(value);
    msaa->lpVtbl->Release(msaa);
    AutomationCalls = planted;
    clearEvents();
}

// What UI Automation reads of each element, as a client asks it.
struct ElementReading {
    std::wstring name, key;
    int controlType;
    UiaRect box;
    HRESULT answers;  // the first call that did not answer S_OK, else S_OK
};

struct TreeReading {
    const ElementTree* tree;
    ElementReading elements[ElementCount];
    IRawElementProviderSimple* host;
    IRawElementProviderFragment* pointed;  // what the middle of Next! finds
    int interaction;
    BOOL idle;
};

void keepAnswer(ElementReading& r, HRESULT answer) {
    if (r.answers == S_OK) r.answers = answer;
}

std::wstring textProperty(IRawElementProviderSimple* simple, PROPERTYID property, ElementReading& r) {
    VARIANT v;
    VariantInit(&v);
    keepAnswer(r, simple->lpVtbl->GetPropertyValue(simple, property, &v));
    std::wstring text = v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : L"";
    VariantClear(&v);
    return text;
}

void readElements(TreeReading* reading) {
    for (int i = 0; i < ElementCount; ++i) {
        const Element& e = reading->tree->elements[i];
        ElementReading& r = reading->elements[i];
        r = {};
        r.name = textProperty(e.simple, UIA_NamePropertyId, r);
        r.key = textProperty(e.simple, UIA_AcceleratorKeyPropertyId, r);
        VARIANT v;
        VariantInit(&v);
        keepAnswer(r, e.simple->lpVtbl->GetPropertyValue(e.simple, UIA_ControlTypePropertyId, &v));
        r.controlType = v.vt == VT_I4 ? v.lVal : -1;
        keepAnswer(r, e.fragment->lpVtbl->get_BoundingRectangle(e.fragment, &r.box));
        SAFEARRAY* id = nullptr;
        keepAnswer(r, e.fragment->lpVtbl->GetRuntimeId(e.fragment, &id));
        if (id) SafeArrayDestroy(id);
    }
    IRawElementProviderSimple* root = reading->tree->elements[0].simple;
    reading->host = nullptr;
    root->lpVtbl->get_HostRawElementProvider(root, &reading->host);
    void* found = nullptr;
    root->lpVtbl->QueryInterface(root, IID_IRawElementProviderFragmentRoot, &found);
    IRawElementProviderFragmentRoot* fragmentRoot = static_cast<IRawElementProviderFragmentRoot*>(found);
    const UiaRect& next = reading->elements[1].box;
    reading->pointed = nullptr;
    fragmentRoot->lpVtbl->ElementProviderFromPoint(fragmentRoot, next.left + next.width / 2,
                                                   next.top + next.height / 2, &reading->pointed);
    IUnknown* pattern = nullptr;
    root->lpVtbl->GetPatternProvider(root, UIA_WindowPatternId, &pattern);
    UiaWindowProvider* window = reinterpret_cast<UiaWindowProvider*>(pattern);
    reading->interaction = -1;
    window->lpVtbl->get_WindowInteractionState(window, &reading->interaction);
    reading->idle = TRUE;
    window->lpVtbl->WaitForInputIdle(window, 50, &reading->idle);
}

DWORD WINAPI readOnAnotherThread(void* reading) {
    // UI Automation's own threads are in the multithreaded apartment.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    readElements(static_cast<TreeReading*>(reading));
    CoUninitialize();
    return 0;
}

// UI Automation calls the providers on threads of its own, also while the
// window's thread is busy (the pause of a Next!, a dialog's own loop): every
// getter answers there without waiting for the window's thread, and says
// what it says on that thread; only WaitForInputIdle finds it busy.
TEST(AutomationView, EveryGetterAnswersFromAnotherThreadWhileTheWindowsThreadIsBusy) {
    const ElementTree tree = readTree();
    ASSERT_EQ(tree.children, ElementCount - 1);
    static TreeReading here, there;
    here.tree = there.tree = &tree;
    readElements(&here);
    EXPECT_TRUE(here.idle) << "the window's own thread is never busy to itself";
    HANDLE reader = CreateThread(nullptr, 0, readOnAnotherThread, &there, 0, nullptr);
    ASSERT_NE(reader, nullptr);
    // This thread handles no message until the reading has ended.
    const DWORD waited = WaitForSingleObject(reader, 20000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "a getter waited for the window's thread";
    if (waited != WAIT_OBJECT_0) TerminateThread(reader, 1);
    CloseHandle(reader);
    for (int i = 0; i < ElementCount; ++i) {
        const ElementReading &a = here.elements[i], &b = there.elements[i];
        EXPECT_EQ(b.answers, S_OK) << "element " << i;
        EXPECT_EQ(narrow(b.name), narrow(a.name)) << "element " << i;
        EXPECT_EQ(narrow(b.key), narrow(a.key)) << "element " << i;
        EXPECT_EQ(b.controlType, a.controlType) << "element " << i;
        EXPECT_EQ(b.box.left, a.box.left) << "element " << i;
        EXPECT_EQ(b.box.top, a.box.top) << "element " << i;
        EXPECT_EQ(b.box.width, a.box.width) << "element " << i;
        EXPECT_EQ(b.box.height, a.box.height) << "element " << i;
    }
    EXPECT_NE(there.host, nullptr) << "the root's host, from another thread";
    EXPECT_EQ(there.pointed, tree.elements[1].fragment) << "the point in the middle of Next!, from another thread";
    EXPECT_EQ(there.interaction, UiaWindowReadyForUserInteraction);
    EXPECT_FALSE(there.idle) << "WaitForInputIdle found the window's thread idle while it waited";
    handlePosted();
}

template <typename Pattern>
Pattern* patternOf(const Element& e, PATTERNID id) {
    IUnknown* pattern = nullptr;
    e.simple->lpVtbl->GetPatternProvider(e.simple, id, &pattern);
    return reinterpret_cast<Pattern*>(pattern);
}

IRawElementProviderFragmentRoot* rootOf(const Element& e) {
    void* root = nullptr;
    e.simple->lpVtbl->QueryInterface(e.simple, IID_IRawElementProviderFragmentRoot, &root);
    return static_cast<IRawElementProviderFragmentRoot*>(root);
}

// Calls made while the window lived, on each element, kept to be made again.
struct HeldElement {
    Element element;
    UiaInvokeProvider* invoke;
    UiaWindowProvider* window;
    IRawElementProviderFragmentRoot* root;
};
HeldElement Held[ElementCount];

HRESULT callOptions(int i) {
    enum ProviderOptions o;
    return Held[i].element.simple->lpVtbl->get_ProviderOptions(Held[i].element.simple, &o);
}
HRESULT callPattern(int i) {
    IUnknown* p = nullptr;
    return Held[i].element.simple->lpVtbl->GetPatternProvider(Held[i].element.simple, UIA_InvokePatternId, &p);
}
HRESULT callProperty(int i) {
    VARIANT v;
    VariantInit(&v);
    return Held[i].element.simple->lpVtbl->GetPropertyValue(Held[i].element.simple, UIA_NamePropertyId, &v);
}
HRESULT callHost(int i) {
    IRawElementProviderSimple* host = nullptr;
    return Held[i].element.simple->lpVtbl->get_HostRawElementProvider(Held[i].element.simple, &host);
}
HRESULT callNavigate(int i) {
    IRawElementProviderFragment* f = nullptr;
    return Held[i].element.fragment->lpVtbl->Navigate(Held[i].element.fragment,
                                                      i ? NavigateDirection_Parent : NavigateDirection_FirstChild, &f);
}
HRESULT callRuntimeId(int i) {
    SAFEARRAY* id = nullptr;
    return Held[i].element.fragment->lpVtbl->GetRuntimeId(Held[i].element.fragment, &id);
}
HRESULT callBox(int i) {
    UiaRect box;
    return Held[i].element.fragment->lpVtbl->get_BoundingRectangle(Held[i].element.fragment, &box);
}
HRESULT callEmbedded(int i) {
    SAFEARRAY* roots = nullptr;
    return Held[i].element.fragment->lpVtbl->GetEmbeddedFragmentRoots(Held[i].element.fragment, &roots);
}
HRESULT callFocus(int i) {
    return Held[i].element.fragment->lpVtbl->SetFocus(Held[i].element.fragment);
}
HRESULT callFragmentRoot(int i) {
    IRawElementProviderFragmentRoot* root = nullptr;
    return Held[i].element.fragment->lpVtbl->get_FragmentRoot(Held[i].element.fragment, &root);
}

struct HeldCall {
    const char* name;
    HRESULT (*call)(int element);
};

const HeldCall EveryElementsCalls[] = {
    {"get_ProviderOptions", callOptions}, {"GetPatternProvider", callPattern},
    {"GetPropertyValue", callProperty},   {"get_HostRawElementProvider", callHost},
    {"Navigate", callNavigate},           {"GetRuntimeId", callRuntimeId},
    {"get_BoundingRectangle", callBox},   {"GetEmbeddedFragmentRoots", callEmbedded},
    {"SetFocus", callFocus},              {"get_FragmentRoot", callFragmentRoot},
};

HRESULT callInvoke(int i) {
    return Held[i].invoke->lpVtbl->Invoke(Held[i].invoke);
}

HRESULT callFromPoint(int i) {
    IRawElementProviderFragment* f = nullptr;
    return Held[i].root->lpVtbl->ElementProviderFromPoint(Held[i].root, 300, 300, &f);
}
HRESULT callRootFocus(int i) {
    IRawElementProviderFragment* f = nullptr;
    return Held[i].root->lpVtbl->GetFocus(Held[i].root, &f);
}
HRESULT callVisualState(int i) {
    return Held[i].window->lpVtbl->SetVisualState(Held[i].window, UiaWindowMinimized);
}
HRESULT callClose(int i) {
    return Held[i].window->lpVtbl->Close(Held[i].window);
}
HRESULT callWaitForIdle(int i) {
    BOOL idle;
    return Held[i].window->lpVtbl->WaitForInputIdle(Held[i].window, 10, &idle);
}
HRESULT callCanMaximize(int i) {
    BOOL b;
    return Held[i].window->lpVtbl->get_CanMaximize(Held[i].window, &b);
}
HRESULT callCanMinimize(int i) {
    BOOL b;
    return Held[i].window->lpVtbl->get_CanMinimize(Held[i].window, &b);
}
HRESULT callModal(int i) {
    BOOL b;
    return Held[i].window->lpVtbl->get_IsModal(Held[i].window, &b);
}
HRESULT callTopmost(int i) {
    BOOL b;
    return Held[i].window->lpVtbl->get_IsTopmost(Held[i].window, &b);
}
HRESULT callWindowState(int i) {
    int s;
    return Held[i].window->lpVtbl->get_WindowVisualState(Held[i].window, &s);
}
HRESULT callInteraction(int i) {
    int s;
    return Held[i].window->lpVtbl->get_WindowInteractionState(Held[i].window, &s);
}

const HeldCall RootCalls[] = {
    {"ElementProviderFromPoint", callFromPoint}, {"GetFocus", callRootFocus},
    {"SetVisualState", callVisualState},         {"Close", callClose},
    {"WaitForInputIdle", callWaitForIdle},       {"get_CanMaximize", callCanMaximize},
    {"get_CanMinimize", callCanMinimize},        {"get_IsModal", callModal},
    {"get_IsTopmost", callTopmost},              {"get_WindowVisualState", callWindowState},
    {"get_WindowInteractionState", callInteraction},
};

// Last in this file, as it ends the window: the close mark's Invoke ends
// it as the face does; UI Automation is told to let go of the window's
// providers and of each element, and every call a client still holding
// one makes from then on answers UIA_E_ELEMENTNOTAVAILABLE.
TEST(AutomationView, CloseEndsTheWindowAndEveryCallAfterwardsFails) {
    HWND window = programWindow();
    const ElementTree tree = readTree();
    ASSERT_EQ(tree.children, ElementCount - 1);
    for (int i = 0; i < ElementCount; ++i) {
        Held[i] = {tree.elements[i], invokeOf(tree.elements[i].simple),
                   patternOf<UiaWindowProvider>(tree.elements[i], UIA_WindowPatternId), rootOf(tree.elements[i])};
        for (const HeldCall& c : EveryElementsCalls) {
            EXPECT_NE(c.call(i), UiaElementNotAvailable) << c.name << " on element " << i << " while the window lives";
        }
    }
    ASSERT_NE(Held[0].window, nullptr);
    ASSERT_NE(Held[0].root, nullptr);
    ASSERT_NE(Held[FaceChildCount].invoke, nullptr);
    Watch.withdrawals = Watch.disconnects = 0;

    EXPECT_EQ(callInvoke(FaceChildCount), S_OK) << "the close mark's Invoke";
    EXPECT_TRUE(IsWindow(window)) << "the close mark's Invoke acted inside the call";
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT) DispatchMessageW(&message);
    EXPECT_FALSE(IsWindow(window)) << "the close mark's Invoke did not end the window";
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 0u);

    EXPECT_EQ(Watch.withdrawals, 1) << "UI Automation was not told the window's providers are gone";
    ASSERT_EQ(Watch.disconnects, ElementCount) << "UI Automation was not told to let go of each element";
    for (int i = 0; i < ElementCount; ++i) {
        EXPECT_EQ(Watch.disconnected[i], Held[i].element.simple) << "disconnect " << i;
    }
    for (int i = 0; i < ElementCount; ++i) {
        for (const HeldCall& c : EveryElementsCalls) {
            EXPECT_EQ(c.call(i), UiaElementNotAvailable) << c.name << " on element " << i << " after the end";
        }
    }
    for (int i = 1; i <= FaceChildCount; ++i) {
        EXPECT_EQ(callInvoke(i), UiaElementNotAvailable) << "Invoke on face " << i << " after the end";
    }
    for (const HeldCall& c : RootCalls) {
        EXPECT_EQ(c.call(0), UiaElementNotAvailable) << c.name << " on the root after the end";
    }
    // No announcement is raised for a window that has gone.
    clearEvents();
    announceSoundToAutomation();
    EXPECT_EQ(Watch.notifications + Watch.liveRegionChanges, 0) << "an announcement after the end";
}

}  // namespace
