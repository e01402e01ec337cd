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

}  // namespace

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
