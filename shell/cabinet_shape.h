// CabinetShape: the outline of the television set, the window's region,
// in model pixels and scaled for a screen of any DPI. No drawing.
#pragma once

constexpr int CabinetOutlinePoints = 14;  // corners of the polygon, filled by the winding rule
constexpr int CabinetRoundingCount = 4;   // ellipses that round off the corners and the feet

struct ShapePoint {
    int x, y;
};

struct ShapeBox {
    int left, top, right, bottom;  // an ellipse's bounding box, right and bottom exclusive
};

struct CabinetShape {
    ShapePoint outline[CabinetOutlinePoints];
    ShapeBox roundings[CabinetRoundingCount];
};

// The outline as the model has it: client pixels at 96 DPI.
const CabinetShape& modelCabinetShape();

// The outline for a screen of dpi: every point and box edge scaled as a
// pixel edge (screenEdge), so the region follows the cabinet smoothly
// instead of repeating the model's steps.
void scaleCabinetShape(unsigned dpi, CabinetShape* shape);

// Whether the point (x, y), in the shape's own units and continuous (the
// top-left corner of pixel (x, y) is (x, y)), lies inside the polygon or
// one of the ellipses; a point on an edge counts as inside.
bool shapeCovers(const CabinetShape& shape, double x, double y);
