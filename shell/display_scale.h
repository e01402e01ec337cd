// DisplayScale: how the television's model pixels (the 400 x 300 client
// pixels every zone, outline and trace point is given in) stand on a screen
// of a given DPI. Model pixel m covers screen pixels screenEdge(m) up to
// screenEdge(m + 1) - 1, so at 96 DPI every model pixel is one screen pixel.
#pragma once
#include <cstdint>

constexpr unsigned ModelDpi = 96;    // the DPI at which model and screen pixels agree
constexpr unsigned LeastDpi = 48;    // 50 %: anything a system reports below this is read as this
constexpr unsigned GreatestDpi = 480;  // 500 %, the largest scale Windows offers

// Floor division for either sign, which C++'s division is not; by > 0.
int64_t floorDivide(int64_t value, int64_t by);

// The DPI the program draws for when the system reports this one: 0 (no
// answer) is ModelDpi, the rest held within LeastDpi..GreatestDpi.
unsigned usableDpi(unsigned reported);

// The screen pixel at which model pixel m starts; edges of model pixels
// scale as edges, so a box of model pixels stays a box of screen pixels
// with no gap or overlap beside its neighbours. Negative m scales alike.
int screenEdge(int model, unsigned dpi);

// The model pixel that screen pixel x belongs to (the inverse of screenEdge).
int modelPixel(int screen, unsigned dpi);

// The middle screen pixel of model pixel m, where a point of the trace or
// the axis drawn at m goes.
int screenCentre(int model, unsigned dpi);

// Screen pixels across the trace and the axis: 1 below 1.5 x, then about
// one model pixel's width.
constexpr int traceWidth(unsigned dpi) {
    return dpi + ModelDpi / 2 < 2 * ModelDpi ? 1 : static_cast<int>((dpi + ModelDpi / 2) / ModelDpi);
}
constexpr int WidestTrace = traceWidth(GreatestDpi);

// The skins the program carries, as scales of the model (1 = 96 DPI).
constexpr int SkinScales[] = {1, 2, 3};
constexpr int SkinScaleCount = sizeof SkinScales / sizeof SkinScales[0];

// Which skin a screen of this DPI is drawn from: the smallest that is at
// least as large as the screen needs, so it is only ever scaled down; above
// the largest, the largest, scaled up.
int skinScaleFor(unsigned dpi);
