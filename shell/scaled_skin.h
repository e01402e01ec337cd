// ScaledSkin: the skin for a screen of any DPI, made once when the display
// is set up for that DPI, so that every frame only copies it.
#pragma once
#include <windows.h>

// The skin as a bitmap for a screen of dpi, compatible with surface: at
// 96 DPI the program's own 1x bitmap as it is; at any other DPI a bitmap of
// the scaled size drawn from the nearest skin at least as large (its own
// size copied as it is, a larger one shrunk), above the largest the largest
// grown, and the 1x one grown should a larger one not read; the 1x bitmap
// as it is should its pixels not read back. nullptr when no bitmap could be
// had: the 1x one missing where it is needed, or the scaled one not made.
// The caller owns it.
HBITMAP makeScaledSkin(HINSTANCE program, HDC surface, unsigned dpi);
