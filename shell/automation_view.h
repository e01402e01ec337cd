// AutomationView: the window as UI Automation clients (Narrator) see it,
// beside AccessibleView's MSAA object: a root "Zinnetar" with the Window
// pattern, the four faces as Buttons with the Invoke pattern, and a Text
// whose name is the current sound in words, a polite live region. The
// providers are static records that live as long as the program. UI
// Automation calls them on threads of its own: what they report comes from
// a copy the UI thread publishes, and what they do is posted to the window.
#pragma once
#include <windows.h>

// The providers' interfaces are declared the C way in automation_declarations.h,
// which only the files that call them include.
struct IRawElementProviderSimple;

// uiautomationcore.dll's calls, looked up once at start-up; nullptr where
// the system lacks one (Windows 7 has no UiaDisconnectProvider, Windows
// before 10 1709 no UiaRaiseNotificationEvent), and all of them where it
// has no UI Automation, in which case there is no view and MSAA remains.
struct AutomationCallTable {
    LRESULT(WINAPI* returnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
    HRESULT(WINAPI* hostProviderFromHwnd)(HWND, IRawElementProviderSimple**);
    HRESULT(WINAPI* raiseAutomationEvent)(IRawElementProviderSimple*, int event);
    HRESULT(WINAPI* raiseNotificationEvent)(IRawElementProviderSimple*, int kind, int processing, BSTR words,
                                            BSTR activity);
    HRESULT(WINAPI* disconnectProvider)(IRawElementProviderSimple*);
};
extern AutomationCallTable AutomationCalls;

// Loads uiautomationcore.dll from the system folder and fills AutomationCalls;
// once, before the window exists.
void loadAutomationCalls();

// True when a WM_GETOBJECT's object id asks for the UI Automation root.
bool asksForAutomation(LPARAM objectId);

// Answers WM_GETOBJECT for UiaRootObjectId with the root provider, and
// publishes what the providers report; the system's answer without UI
// Automation or once the view has ended.
LRESULT answerAutomationRequest(HWND window, WPARAM wParam, LPARAM lParam);

// Publishes what the providers report (the sound in words, the DPI) from
// the program's state, on the UI thread, after it changed.
void publishAutomationView();

// A new sound: publishes it and announces its words once, by a notification
// where the system has one, else as the Text's live region change.
void announceSoundToAutomation();

// The window is going: UI Automation lets go of every provider, and from
// then on every call to one answers UIA_E_ELEMENTNOTAVAILABLE.
void endAutomationView(HWND window);
