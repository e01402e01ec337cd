// What UI Automation's provider side needs beyond the toolchain's headers,
// declared from Microsoft's documentation: the two pattern interfaces the
// set offers, the ids that uiautomationcoreapi.h would give (which does not
// compile as C++ here), and the shapes of uiautomationcore.dll's calls,
// which are looked up at run time. Interfaces the C way, as the providers
// are static records with function tables.
#pragma once
#ifndef CINTERFACE
#define CINTERFACE
#endif
#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>  // property and pattern ids, with uiautomationcore.h's provider interfaces

// WM_GETOBJECT's object id for a UI Automation provider.
constexpr LONG UiaRootObjectId = -25;

constexpr HRESULT UiaElementNotAvailable = static_cast<HRESULT>(0x80040201);  // UIA_E_ELEMENTNOTAVAILABLE
constexpr HRESULT UiaElementNotEnabled = static_cast<HRESULT>(0x80040200);    // UIA_E_ELEMENTNOTENABLED
constexpr HRESULT UiaInvalidOperation = static_cast<HRESULT>(0x80131509);     // UIA_E_INVALIDOPERATION

constexpr int UiaAppendRuntimeId = 3;  // a runtime id's first part: "append to the host's"

constexpr CONTROLTYPEID UiaButtonControlType = 50000;
constexpr CONTROLTYPEID UiaTextControlType = 50020;
constexpr CONTROLTYPEID UiaWindowControlType = 50032;

constexpr EVENTID UiaLiveRegionChangedEvent = 20024;
constexpr int UiaLivePolite = 1;                       // LiveSetting Polite
constexpr int UiaNotificationActionCompleted = 2;      // NotificationKind_ActionCompleted
constexpr int UiaNotificationImportantMostRecent = 1;  // NotificationProcessing_ImportantMostRecent

// WindowVisualState and WindowInteractionState.
constexpr int UiaWindowNormal = 0;
constexpr int UiaWindowMaximized = 1;
constexpr int UiaWindowMinimized = 2;
constexpr int UiaWindowReadyForUserInteraction = 2;
constexpr int UiaWindowBlockedByModalWindow = 3;

// IInvokeProvider {54fcb24b-e18e-47a2-b4d3-eccbe77599a2}.
constexpr IID UiaInvokeProviderIid = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
struct UiaInvokeProvider;
struct UiaInvokeProviderFunctions {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(UiaInvokeProvider* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(UiaInvokeProvider* self);
    ULONG(STDMETHODCALLTYPE* Release)(UiaInvokeProvider* self);
    HRESULT(STDMETHODCALLTYPE* Invoke)(UiaInvokeProvider* self);
};
struct UiaInvokeProvider {
    const UiaInvokeProviderFunctions* lpVtbl;
};

// IWindowProvider {987df77b-db06-4d77-8f8a-86a9c3bb90b9}; states are the ints above.
constexpr IID UiaWindowProviderIid = {0x987df77b, 0xdb06, 0x4d77, {0x8f, 0x8a, 0x86, 0xa9, 0xc3, 0xbb, 0x90, 0xb9}};
struct UiaWindowProvider;
struct UiaWindowProviderFunctions {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(UiaWindowProvider* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(UiaWindowProvider* self);
    ULONG(STDMETHODCALLTYPE* Release)(UiaWindowProvider* self);
    HRESULT(STDMETHODCALLTYPE* SetVisualState)(UiaWindowProvider* self, int state);
    HRESULT(STDMETHODCALLTYPE* Close)(UiaWindowProvider* self);
    HRESULT(STDMETHODCALLTYPE* WaitForInputIdle)(UiaWindowProvider* self, int milliseconds, BOOL* idle);
    HRESULT(STDMETHODCALLTYPE* get_CanMaximize)(UiaWindowProvider* self, BOOL* can);
    HRESULT(STDMETHODCALLTYPE* get_CanMinimize)(UiaWindowProvider* self, BOOL* can);
    HRESULT(STDMETHODCALLTYPE* get_IsModal)(UiaWindowProvider* self, BOOL* modal);
    HRESULT(STDMETHODCALLTYPE* get_WindowVisualState)(UiaWindowProvider* self, int* state);
    HRESULT(STDMETHODCALLTYPE* get_WindowInteractionState)(UiaWindowProvider* self, int* state);
    HRESULT(STDMETHODCALLTYPE* get_IsTopmost)(UiaWindowProvider* self, BOOL* topmost);
};
struct UiaWindowProvider {
    const UiaWindowProviderFunctions* lpVtbl;
};
