// MainWindow: the one television-shaped window and its window procedure.
#pragma once
#include <windows.h>

#include "shell/hit_zone.h"

struct MainWindowRecord {
    HINSTANCE instance;  // the program's own module, for its resources
    HWND window;         // the main window, once created
    // The DPI the set is drawn at, its one record: the window's size, outline,
    // zones and icons and the display's buffers follow it. Set when the
    // window is made, and on a DPI change once the display is made for it.
    unsigned dpi;
};
extern MainWindowRecord MainWindow;

constexpr wchar_t MainWindowClassName[] = L"zinnetarwc";  // how other programs find the window
constexpr wchar_t MainWindowTitle[] = L"Zinnetar";        // shown only in the system's window lists
// The window's size in model pixels, the client pixels of a 96 DPI screen;
// on other screens it is that times DPI / 96, and never resized otherwise.
constexpr int MainWindowWidth = 400;
constexpr int MainWindowHeight = 300;

// Posted to the window to press a face (wParam the HitZone) once the
// current message, such as a screen reader's call, has been handled.
constexpr UINT FacePressMessage = WM_APP + 1;

// Registers the window class "zinnetarwc" for MainWindow.instance.
bool registerMainWindowClass();

// Creates the hidden, borderless window at (100, 100) model pixels on the
// screen, sized for its screen's DPI (MainWindow.dpi), into MainWindow.window,
// minimisable, its system menu Move, Minimise and Close; false when the
// system refuses.
bool createMainWindow();

// The show state the first showing uses for the one the program was started
// with: a maximised start shows the window as normal, since it has one size;
// every other state (minimised among them) is kept.
int launchShowState(int requested);

// Gives the window the outline of the television set, scaled for a screen
// of dpi; the window owns it.
void applyWindowShape(HWND window, unsigned dpi);

// What pressing a face does: close, Next!, Play or save...; ZoneDrag does
// nothing here, since only a mouse press can pick the window up.
void pressFace(HWND window, HitZone face);

// Back: stops the sound and makes the sound before the one shown again, bit
// for bit, and shows it; nothing at all at the oldest sound kept.
void showSoundBefore();

// Gives the window the program's own icon, big and small, for the task list
// and Alt+Tab, at the sizes of its DPI (MainWindow.dpi), releasing the ones
// it had; the window class has none.
void applyWindowIcon(HWND window);

// The window procedure: paints, answers screen readers (accessible_view),
// and turns left-button presses, keys and FacePressMessage into the close,
// Next!, Play, save..., Back and copy actions or a drag.
LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
