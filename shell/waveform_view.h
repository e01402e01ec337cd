// WaveformView: paints the whole window, skin, axis and the shimmering trace.
#pragma once
#include <windows.h>

#include "resources/resource_ids.h"

constexpr int SkinResourceId = SKIN_BITMAP_RESOURCE;  // the skin bitmap among the program's resources

struct WaveformViewRecord {
    bool ready;          // initDisplay has run; until then renderFrame draws nothing
    int width;           // display width: the window's fixed client width
    int height;          // display height: the window's fixed client height
    HDC skinSurface;     // memory surface holding the skin bitmap
    HDC backBuffer;      // memory surface each frame is composed in before it is shown
    HBITMAP skinBitmap;  // the skin, loaded from the program's resources
    HBITMAP backBitmap;  // width x height, compatible with the window
};
// The display resources, kept for the life of the process (read-only to others).
extern WaveformViewRecord WaveformView;

// Creates the surfaces and loads the skin, once, after the window is shown
// (in any show state); false when one of them could not be made.
bool initDisplay();

// Paints one complete frame to the main window (nothing before initDisplay).
void renderFrame();
