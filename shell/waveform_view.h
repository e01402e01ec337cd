// WaveformView: paints the whole window, skin, axis and the shimmering trace.
#pragma once
#include <windows.h>

#include "resources/resource_ids.h"

constexpr int SkinResourceId = SKIN_BITMAP_RESOURCE;  // the skin bitmap among the program's resources

struct WaveformViewRecord {
    bool ready;          // initDisplay has run; until then renderFrame draws nothing
    unsigned dpi;        // the screen the surfaces are made for
    int width;           // display width: the window's client width at that DPI
    int height;          // display height: the window's client height at that DPI
    HDC skinSurface;     // memory surface holding the skin bitmap
    HDC backBuffer;      // memory surface each frame is composed in before it is shown
    HBITMAP skinBitmap;  // the skin drawn for that DPI, made from the program's resources
    HBITMAP backBitmap;  // width x height, compatible with the window
};
// The display resources: the surfaces kept for the life of the process, the
// bitmaps until the DPI changes (read-only to others).
extern WaveformViewRecord WaveformView;

// Creates the surfaces and the skin for MainWindow.dpi, once, after the
// window is shown (in any show state); false when one of them could not be made.
bool initDisplay();

// Makes the back buffer and the skin afresh for a screen of dpi, releasing
// the ones before; false when one of them could not be made.
bool scaleDisplay(unsigned dpi);

// Paints one complete frame to the main window (nothing before initDisplay).
void renderFrame();
