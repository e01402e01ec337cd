#include "shell/trace_geometry.h"

#include "engine/random_source.h"
#include "shell/display_scale.h"

int traceX(int a) { return static_cast<int>(TraceColumnsPerPoint * a + TraceLeftX); }

int traceY(double value) { return static_cast<int>(TraceScale * value + TraceBaseline); }

TraceColour drawTraceColour() {
    // Separate statements: the order of the three draws is fixed.
    const int red = static_cast<int>(randomRange(0, TraceRedMax));
    const int green = static_cast<int>(randomRange(TraceGreenMin, TraceGreenMax));
    const int blue = static_cast<int>(randomRange(0, TraceBlueMax));
    return TraceColour{red, green, blue};
}

void planTrace(const double* samples, TracePlan* plan) {
    plan->start = ScreenPoint{TraceStartX, traceY(samples[0])};
    for (int a = 1; a <= TraceSegmentCount; ++a) {
        plan->colours[a - 1] = drawTraceColour();
        plan->ends[a - 1] = ScreenPoint{traceX(a), traceY(samples[TraceSampleStep * a])};
    }
}

ScreenPoint scaledPoint(ScreenPoint model, unsigned dpi) {
    return ScreenPoint{screenCentre(model.x, dpi), screenCentre(model.y, dpi)};
}

void scaleTrace(TracePlan* plan, unsigned dpi) {
    plan->start = scaledPoint(plan->start, dpi);
    for (ScreenPoint& end : plan->ends) end = scaledPoint(end, dpi);
}
