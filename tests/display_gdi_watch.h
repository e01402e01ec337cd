// Watches the pens this program creates, selects and releases, by routing its
// own imports of CreatePen, SelectObject and DeleteObject through recorders;
// and, when a test asks, refuses the bitmaps it makes, as a system out of
// drawing resources would. No code under test changes: the display calls
// the system as always.
#pragma once
#include <windows.h>

constexpr int WatchedPenCapacity = 4096;  // pens alive at once that the watch can follow

struct GdiWatchRecord {
    long pensCreated;            // CreatePen calls that gave a pen
    long pensReleased;           // DeleteObject calls on a pen that the system accepted
    long releaseRefusals;        // DeleteObject calls on a pen that returned failure
    long releasedWhileSelected;  // pens released while still selected into a surface
    int livePens;                // pens created and not yet released
    long bitmapsRefused;         // bitmaps refused since the refusals were planted
};
extern GdiWatchRecord GdiWatch;

// Patches this program's import table; false if an import was not found.
bool startGdiWatch();

// Zeroes the counters (the pens alive stay followed).
void resetGdiWatch();

// Which bitmaps the planted refusals refuse.
enum BitmapRefusal {
    RefuseNoBitmap,
    RefuseCompatibleBitmaps,  // CreateCompatibleBitmap: the back buffer
    RefuseDibSections,        // CreateDIBSection: a skin drawn for a scale
};

// Routes this program's imports of the two bitmap calls through the
// refusals, refusing nothing yet; false if an import was not found.
bool plantBitmapRefusals();

// Refuses that kind of bitmap from now on (RefuseNoBitmap: none).
void refuseBitmaps(BitmapRefusal which);
