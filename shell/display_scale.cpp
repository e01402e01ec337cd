#include "shell/display_scale.h"

#include <cstdint>

namespace {

int64_t ceilDivide(int64_t value, int64_t by) { return -floorDivide(-value, by); }

}  // namespace

int64_t floorDivide(int64_t value, int64_t by) {
    const int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

unsigned usableDpi(unsigned reported) {
    if (reported == 0) return ModelDpi;
    if (reported < LeastDpi) return LeastDpi;
    if (reported > GreatestDpi) return GreatestDpi;
    return reported;
}

int screenEdge(int model, unsigned dpi) {
    return static_cast<int>(ceilDivide(static_cast<int64_t>(model) * dpi, ModelDpi));
}

int modelPixel(int screen, unsigned dpi) {
    return static_cast<int>(floorDivide(static_cast<int64_t>(screen) * ModelDpi, dpi));
}

int screenCentre(int model, unsigned dpi) {
    const int first = screenEdge(model, dpi);
    return first + (screenEdge(model + 1, dpi) - first) / 2;
}

int skinScaleFor(unsigned dpi) {
    for (int scale : SkinScales) {
        if (static_cast<unsigned>(scale) * ModelDpi >= dpi) return scale;
    }
    return SkinScales[SkinScaleCount - 1];
}
