// AccessibleView: the window as a screen reader sees it, one IAccessible
// object for the client area: "Zinnetar", the current sound in words as its
// value, and the four faces as push-button children whose default action
// presses them. It lives as long as the program and is never freed.
#pragma once
#include <windows.h>

// Answers WM_GETOBJECT: the object for OBJID_CLIENT, the system's answer
// for anything else.
LRESULT answerObjectRequest(HWND window, WPARAM wParam, LPARAM lParam);

// Tells screen readers that the value (the sound in words) has changed.
void announceSoundChanged();

// At the main window's WM_DESTROY (any other window is ignored): from then
// on every call of a reader that still holds the object fails with
// CO_E_OBJNOTCONNECTED.
void endAccessibleView(HWND window);
