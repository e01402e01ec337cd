// CabinetShape: the outline of the television set, the window's region,
// scaled for a screen of any DPI from the model's. No drawing.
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

// The outline for a screen of dpi: every point and box edge scaled as a
// pixel edge (screenEdge), so the region follows the cabinet smoothly
// instead of repeating the model's steps.
void scaleCabinetShape(unsigned dpi, CabinetShape* shape);
