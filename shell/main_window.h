// MainWindow: the one television-shaped window and its window procedure.
#pragma once
#include <windows.h>

#include "shell/hit_zone.h"

struct MainWindowRecord {
    HINSTANCE instance;  // the program's own module, for its resources
    HWND window;         // the main window, once created
};
extern MainWindowRecord MainWindow;

constexpr wchar_t MainWindowClassName[] = L"zinnetarwc";  // how other programs find the window
constexpr wchar_t MainWindowTitle[] = L"Zinnetar";        // shown only in the system's window lists
constexpr int MainWindowWidth = 400;   // client pixels; the window is never resized
constexpr int MainWindowHeight = 300;

// Posted to the window to press a face (wParam the HitZone) once the
// current message, such as a screen reader's call, has been handled.
constexpr UINT FacePressMessage = WM_APP + 1;

// Registers the window class "zinnetarwc" for MainWindow.instance.
bool registerMainWindowClass();

// Creates the hidden, borderless window at screen (100, 100) into
// MainWindow.window; false when the system refuses.
bool createMainWindow();

// Gives the window the outline of the television set; the window owns it.
void applyWindowShape(HWND window);

// What pressing a face does: close, Next!, Play or save...; ZoneDrag does
// nothing here, since only a mouse press can pick the window up.
void pressFace(HWND window, HitZone face);

// The window procedure: paints, answers screen readers (accessible_view),
// and turns left-button presses and FacePressMessage into the close, Next!,
// Play and save... actions or a drag.
LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
