// MainWindow: the one television-shaped window and its window procedure.
#pragma once
#include <windows.h>

struct MainWindowRecord {
    HINSTANCE instance;  // the program's own module, for its resources
    HWND window;         // the main window, once created
};
extern MainWindowRecord MainWindow;
