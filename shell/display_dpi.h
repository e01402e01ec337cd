// DisplayDpi: what the system says the DPI of the screen is. The calls that
// say it per monitor came after Windows 7 and are looked up when asked for,
// so the program still starts there; each answer is held to usableDpi.
#pragma once
#include <windows.h>

// The DPI of the monitor the window stands on (GetDpiForWindow), or where
// the system has none per window, the system's own DPI.
unsigned windowDpi(HWND window);

// The DPI windows are created for before they stand on a monitor
// (GetDpiForSystem), or the screen's logical pixels per inch.
unsigned systemDpi();
