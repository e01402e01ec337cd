// A plain window of the program's size for the display's Windows test
// programs, set into MainWindow as the program's own window would be.
#pragma once
#include <windows.h>

constexpr int TestWindowWidth = 400;   // client size, as the program's window
constexpr int TestWindowHeight = 300;

// Initialises COM on the calling thread, as the program does, then creates
// and shows a borderless window at screen (0, 0) and makes it MainWindow. With paintOnRequest a paint request renders a frame, as in the
// program; without it frames are drawn only when a test asks.
bool openTestWindow(const wchar_t* title, bool paintOnRequest);

// Handles every queued message of this thread; false once the window closed.
bool pumpTestWindow();
