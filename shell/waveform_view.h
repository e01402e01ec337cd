// WaveformView: paints the whole window, skin, axis and the shimmering trace.
#pragma once
#include <windows.h>

struct WaveformViewRecord {
    bool ready;          // initDisplay has run; until then renderFrame draws nothing
    int width;           // display width: the window's client width at MainWindow.dpi
    int height;          // display height: the window's client height at MainWindow.dpi
    HDC skinSurface;     // memory surface holding the skin bitmap
    HDC backBuffer;      // memory surface each frame is composed in before it is shown
    HBITMAP skinBitmap;  // the skin drawn for that DPI, made from the program's resources
    HBITMAP backBitmap;  // width x height, compatible with the window
    // The back buffer and the window hold a whole frame made from these
    // bitmaps, so a frame copies only the trace band (TraceBand*).
    bool bandOnly;
};
// The display resources: the surfaces kept for the life of the process, the
// bitmaps until the DPI changes (read-only to others).
extern WaveformViewRecord WaveformView;

// Creates the surfaces and the skin for MainWindow.dpi, once, after the
// window is shown (in any show state); false when one of them could not be made.
bool initDisplay();

// Makes the back buffer and the skin afresh for a screen of dpi, releasing
// the ones before, and draws the set at dpi from then on (MainWindow.dpi).
// False when one of them could not be made: then nothing changes, and
// frames are drawn from the buffers and at the DPI there were; only the
// first time (from initDisplay) a back buffer is taken without a skin.
bool scaleDisplay(unsigned dpi);

// Paints one complete frame to the main window (nothing before initDisplay):
// the skin and the trace in the back buffer, shown in one copy. Only the
// trace band is copied while the window shows a whole frame of these bitmaps.
void renderFrame();

// The same, the whole skin and back buffer copied: for a paint request,
// after which the window may show anything outside the band.
void paintWholeFrame();
