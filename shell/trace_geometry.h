// TraceGeometry: where the waveform trace and the axis lie on the screen of
// the television, and the shade of green of each trace segment. No drawing.
#pragma once

#include "engine/sample_generator.h"

constexpr int TraceSegmentCount = 440;        // line segments of one trace
constexpr int TraceSampleStep = 100;          // samples between two trace points
constexpr int TraceStartX = 45;               // x of the point the trace starts from
constexpr int TraceLeftX = 43;                // x of the first point after the start
constexpr double TraceColumnsPerPoint = 0.5;  // a column further every second point
constexpr int TraceBaseline = 135;            // y of silence, and of the axis
constexpr double TraceScale = 60.0;           // pixels per unit of sample value

struct ScreenPoint {
    int x;
    int y;
};

struct TraceColour {
    int red;    // 0..TraceRedMax
    int green;  // TraceGreenMin..TraceGreenMax
    int blue;   // 0..TraceBlueMax
};
constexpr int TraceRedMax = 10;  // the shades of the trace: always a dark to middle green
constexpr int TraceGreenMin = 50;
constexpr int TraceGreenMax = 106;
constexpr int TraceBlueMax = 30;

// Where the axis and every trace a sound can make are drawn, in model
// pixels, inclusive: the plain glass around the axis, which the skin keeps
// clear, with room for the widest trace. A frame draws nothing outside it.
constexpr int TraceBandLeft = 36, TraceBandTop = 100, TraceBandRight = 280, TraceBandBottom = 170;

// The axis across the screen: its start, its (undrawn) end and its colour.
constexpr ScreenPoint AxisStart = {39, TraceBaseline};
constexpr ScreenPoint AxisEnd = {274, TraceBaseline};
constexpr TraceColour AxisColour = {0, 78, 15};

struct TracePlan {
    ScreenPoint start;                       // where the pen starts, from sample 0
    ScreenPoint ends[TraceSegmentCount];     // segment k runs from the point before to ends[k]
    TraceColour colours[TraceSegmentCount];  // the shade of segment k, drawn afresh every frame
};

// x of trace point a (1..440): two points per pixel column, 43 to 263.
int traceX(int a);

// y at which a sample value is drawn: silence on the baseline, positive
// values below it (y grows downwards).
int traceY(double value);

// One random shade of green: red, green and blue drawn from RandomSource in that order.
TraceColour drawTraceColour();

// Where a point given in model pixels is drawn on a screen of dpi: the middle
// of its model pixel's block of screen pixels.
ScreenPoint scaledPoint(ScreenPoint model, unsigned dpi);

// The whole trace of one frame for a sound of SampleCount samples: its points
// from every hundredth sample, and one colour per segment (three draws each,
// segment by segment).
void planTrace(const double* samples, TracePlan* plan);

// Moves every point of a planned trace to where it is drawn on a screen of dpi.
void scaleTrace(TracePlan* plan, unsigned dpi);

// A line width screen pixels across is drawn as width one-pixel lines side
// by side, each from..to moved by the offset of its copy (0 .. width - 1):
// above and below for a line no steeper than it is long, else left and
// right, centred as the points are in their blocks (-(width / 2) up to
// width - 1 - width / 2), so it covers the blocks of the points it joins.
ScreenPoint traceLineOffset(ScreenPoint from, ScreenPoint to, int width, int copy);
