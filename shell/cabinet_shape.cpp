#include "shell/cabinet_shape.h"

#include "shell/display_scale.h"

namespace {

constexpr CabinetShape ModelShape = {
    {
        {0, 5}, {6, 0}, {392, 0}, {399, 7}, {399, 242}, {391, 258}, {384, 258},
        {378, 267}, {347, 267}, {344, 272}, {53, 272}, {51, 266}, {28, 266}, {4, 241},
    },
    {
        {3, 227, 36, 260},
        {20, 253, 42, 266},
        {371, 253, 385, 268},
        {380, 234, 399, 259},
    },
};

// Positive when (x, y) lies left of the edge from a to b, 0 on its line.
double sideOf(ShapePoint a, ShapePoint b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
}

bool onSegment(ShapePoint a, ShapePoint b, double x, double y) {
    const auto between = [](double v, int p, int q) { return (p <= q) ? (p <= v && v <= q) : (q <= v && v <= p); };
    return sideOf(a, b, x, y) == 0 && between(x, a.x, b.x) && between(y, a.y, b.y);
}

bool polygonCovers(const CabinetShape& shape, double x, double y) {
    int winding = 0;
    for (int i = 0; i < CabinetOutlinePoints; ++i) {
        const ShapePoint a = shape.outline[i];
        const ShapePoint b = shape.outline[(i + 1) % CabinetOutlinePoints];
        if (onSegment(a, b, x, y)) return true;
        if (a.y <= y && y < b.y && sideOf(a, b, x, y) > 0) ++winding;
        if (b.y <= y && y < a.y && sideOf(a, b, x, y) < 0) --winding;
    }
    return winding != 0;
}

bool ellipseCovers(const ShapeBox& box, double x, double y) {
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    const double dx = (x - (box.left + rx)) / rx, dy = (y - (box.top + ry)) / ry;
    return dx * dx + dy * dy <= 1.0;
}

}  // namespace

const CabinetShape& modelCabinetShape() { return ModelShape; }

void scaleCabinetShape(unsigned dpi, CabinetShape* shape) {
    for (int i = 0; i < CabinetOutlinePoints; ++i) {
        shape->outline[i] = {screenEdge(ModelShape.outline[i].x, dpi), screenEdge(ModelShape.outline[i].y, dpi)};
    }
    for (int i = 0; i < CabinetRoundingCount; ++i) {
        const ShapeBox& box = ModelShape.roundings[i];
        shape->roundings[i] = {screenEdge(box.left, dpi), screenEdge(box.top, dpi), screenEdge(box.right, dpi),
                               screenEdge(box.bottom, dpi)};
    }
}

bool shapeCovers(const CabinetShape& shape, double x, double y) {
    if (polygonCovers(shape, x, y)) return true;
    for (const ShapeBox& box : shape.roundings) {
        if (ellipseCovers(box, x, y)) return true;
    }
    return false;
}
