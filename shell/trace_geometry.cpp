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

ScreenPoint traceLineOffset(ScreenPoint from, ScreenPoint to, int width, int copy) {
    const int across = copy - width / 2;
    const int run = to.x > from.x ? to.x - from.x : from.x - to.x;
    const int rise = to.y > from.y ? to.y - from.y : from.y - to.y;
    return rise <= run ? ScreenPoint{0, across} : ScreenPoint{across, 0};
}

void scaleTrace(TracePlan* plan, unsigned dpi) {
    plan->start = scaledPoint(plan->start, dpi);
    for (ScreenPoint& end : plan->ends) end = scaledPoint(end, dpi);
}
