// The television at every display scale, without drawing: how model pixels
// stand on the screen, which skin each DPI is drawn from, the scaled outline
// and the faces inside it, the zones a press finds, and the trace's place.
#include <gtest/gtest.h>

#include "shell/cabinet_shape.h"
#include "shell/display_scale.h"
#include "shell/hit_zone.h"
#include "shell/trace_geometry.h"

namespace {

// The outline as the television is drawn at 96 DPI (facts.py's), written
// out here, not taken from the program.
constexpr CabinetShape ModelShape = {
    {
        {0, 5}, {6, 0}, {392, 0}, {399, 7}, {399, 242}, {391, 258}, {384, 258},
        {378, 267}, {347, 267}, {344, 272}, {53, 272}, {51, 266}, {28, 266}, {4, 241},
    },
    {{3, 227, 36, 260}, {20, 253, 42, 266}, {371, 253, 385, 268}, {380, 234, 399, 259}},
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

// Whether the point (x, y), in the shape's own units and continuous (the
// top-left corner of pixel (x, y) is (x, y)), lies inside the polygon or
// one of the ellipses, filled by the winding rule; a point on an edge
// counts as inside.
bool shapeCovers(const CabinetShape& shape, double x, double y) {
    if (polygonCovers(shape, x, y)) return true;
    for (const ShapeBox& box : shape.roundings) {
        if (ellipseCovers(box, x, y)) return true;
    }
    return false;
}

// 50 % to 500 %, the steps Windows offers and some it does not.
const unsigned Dpis[] = {48, 72, 96, 110, 120, 144, 168, 192, 216, 240, 288, 336, 400, 480};

// Worked out by hand: an edge m lands at m x DPI / 96, rounded up.
struct EdgeCase {
    int model;
    unsigned dpi;
    int edge;    // screenEdge
    int centre;  // screenCentre
};

const EdgeCase Edges[] = {
    {135, 96, 135, 135}, {400, 96, 400, 400},  {0, 192, 0, 1},       {135, 192, 270, 271},
    {400, 120, 500, 501}, {135, 120, 169, 169}, {300, 144, 450, 451}, {399, 144, 599, 599},
    {400, 110, 459, 459}, {135, 288, 405, 406}, {100, 288, 300, 301}, {-1, 192, -2, -1},
    {-3, 120, -3, -3},    {135, 72, 102, 102},  {400, 480, 2000, 2002},
};

TEST(DisplayScale, ModelEdgesLandWhereTheScaleSays) {
    for (const EdgeCase& c : Edges) {
        EXPECT_EQ(screenEdge(c.model, c.dpi), c.edge) << "edge " << c.model << " at " << c.dpi << " DPI";
        EXPECT_EQ(screenCentre(c.model, c.dpi), c.centre) << "pixel " << c.model << " at " << c.dpi << " DPI";
    }
}

TEST(DisplayScale, FloorDivisionRoundsDownForEitherSign) {
    const struct {
        int64_t value, by, quotient;
    } Divisions[] = {{7, 2, 3}, {-7, 2, -4}, {-8, 2, -4}, {0, 5, 0}, {-1, 96, -1}, {-96, 96, -1}, {-97, 96, -2}};
    for (const auto& d : Divisions) EXPECT_EQ(floorDivide(d.value, d.by), d.quotient) << d.value << " / " << d.by;
}

// Every screen pixel of the window belongs to exactly the model pixel whose
// block holds it, so a press, a face's box and a drawn point agree.
TEST(DisplayScale, ScreenPixelsBelongToTheModelPixelWhoseBlockHoldsThem) {
    for (unsigned dpi : Dpis) {
        for (int x = -4; x < screenEdge(400, dpi); ++x) {
            const int m = modelPixel(x, dpi);
            ASSERT_LE(screenEdge(m, dpi), x) << "screen " << x << " at " << dpi << " DPI";
            ASSERT_LT(x, screenEdge(m + 1, dpi)) << "screen " << x << " at " << dpi << " DPI";
        }
        for (int m = 0; m < 400; ++m) {
            const int centre = screenCentre(m, dpi);
            if (screenEdge(m + 1, dpi) > screenEdge(m, dpi)) {
                EXPECT_EQ(modelPixel(centre, dpi), m) << "pixel " << m << " at " << dpi << " DPI";
            }
        }
    }
}

struct DpiCase {
    unsigned given;
    unsigned usable;
    int width;  // screen pixels across the trace
    int skinScale;
};

// No answer is 96 DPI; what Windows cannot offer is held to 50..500 %. The
// trace stays one pixel across below 1.5 x; the skin is the smallest that
// is no smaller than the screen needs, the largest above it.
const DpiCase DpiCases[] = {
    {0, 96, 1, 1},   {1, 48, 1, 1},    {47, 48, 1, 1},   {72, 72, 1, 1},   {96, 96, 1, 1},
    {97, 97, 1, 2},  {120, 120, 1, 2}, {143, 143, 1, 2}, {144, 144, 2, 2}, {192, 192, 2, 2},
    {193, 193, 2, 3}, {240, 240, 3, 3}, {288, 288, 3, 3}, {289, 289, 3, 3}, {400, 400, 4, 3},
    {480, 480, 5, 3}, {481, 480, 5, 3}, {100000, 480, 5, 3},
};

TEST(DisplayScale, EachDpiIsHeldInRangeAndGivesItsPenAndItsSkin) {
    for (const DpiCase& c : DpiCases) {
        const unsigned dpi = usableDpi(c.given);
        EXPECT_EQ(dpi, c.usable) << c.given << " DPI";
        EXPECT_EQ(traceWidth(dpi), c.width) << c.given << " DPI";
        EXPECT_EQ(skinScaleFor(dpi), c.skinScale) << c.given << " DPI";
    }
}

TEST(CabinetShape, ScaledOutlineIsTheModelsWithEveryEdgeScaled) {
    CabinetShape same;
    scaleCabinetShape(ModelDpi, &same);
    const CabinetShape& model = ModelShape;
    for (int i = 0; i < CabinetRoundingCount; ++i) {
        EXPECT_EQ(same.roundings[i].left, model.roundings[i].left) << "rounding " << i;
        EXPECT_EQ(same.roundings[i].top, model.roundings[i].top) << "rounding " << i;
        EXPECT_EQ(same.roundings[i].right, model.roundings[i].right) << "rounding " << i;
        EXPECT_EQ(same.roundings[i].bottom, model.roundings[i].bottom) << "rounding " << i;
    }
    for (int i = 0; i < CabinetOutlinePoints; ++i) {
        EXPECT_EQ(same.outline[i].x, model.outline[i].x) << "point " << i;
        EXPECT_EQ(same.outline[i].y, model.outline[i].y) << "point " << i;
    }
    CabinetShape doubled;
    scaleCabinetShape(192, &doubled);
    EXPECT_EQ(doubled.outline[3].x, 798);
    EXPECT_EQ(doubled.outline[3].y, 14);
    EXPECT_EQ(doubled.roundings[3].right, 798);
    CabinetShape quarter;
    scaleCabinetShape(120, &quarter);
    // (3, 227, 36, 260) x 1.25, rounded up.
    EXPECT_EQ(quarter.roundings[0].left, 4);
    EXPECT_EQ(quarter.roundings[0].top, 284);
    EXPECT_EQ(quarter.roundings[0].right, 45);
    EXPECT_EQ(quarter.roundings[0].bottom, 325);
}

// A face reaching past the outline would take presses the window never
// receives and show a box a reader points at beside the set.
TEST(CabinetShape, EveryFaceLiesInsideTheOutlineAtEveryScale) {
    for (unsigned dpi : Dpis) {
        CabinetShape shape;
        scaleCabinetShape(dpi, &shape);
        for (HitZone face : {ZoneClose, ZoneNext, ZonePlay, ZoneSave}) {
            const FaceBounds b = clientFaceBounds(face, dpi);
            // The corners of every pixel along the face's border.
            for (unsigned x = b.left; x <= b.right + 1; ++x) {
                EXPECT_TRUE(shapeCovers(shape, x, b.top) && shapeCovers(shape, x, b.bottom + 1))
                    << "face " << face << " at x " << x << ", " << dpi << " DPI";
            }
            for (unsigned y = b.top; y <= b.bottom + 1; ++y) {
                EXPECT_TRUE(shapeCovers(shape, b.left, y) && shapeCovers(shape, b.right + 1, y))
                    << "face " << face << " at y " << y << ", " << dpi << " DPI";
            }
        }
    }
}

// The test's own point test, on the outline it is given.
TEST(CabinetShape, CoversTheCabinetAndNotWhatLiesAroundIt) {
    const CabinetShape& model = ModelShape;
    EXPECT_TRUE(shapeCovers(model, 200, 135));
    EXPECT_TRUE(shapeCovers(model, 399, 100)) << "the right edge itself";
    EXPECT_FALSE(shapeCovers(model, 399.5, 100));
    EXPECT_FALSE(shapeCovers(model, 0.5, 0.5)) << "the cut top-left corner";
    EXPECT_FALSE(shapeCovers(model, 200, 273));
    EXPECT_TRUE(shapeCovers(model, 19.5, 243.5)) << "inside the lower-left rounding only";
}

struct PressCase {
    unsigned x, y, dpi;
    HitZone zone;
};

// At 200 % Next! is client columns 612..797 and rows 60..181; at 150 % the
// close mark is 560..586 x 17..40.
const PressCase Presses[] = {
    {612, 60, 192, ZoneNext},  {611, 60, 192, ZoneDrag},  {797, 181, 192, ZoneNext}, {798, 60, 192, ZoneDrag},
    {797, 182, 192, ZoneDrag}, {612, 59, 192, ZoneDrag},  {560, 17, 144, ZoneClose}, {586, 40, 144, ZoneClose},
    {559, 17, 144, ZoneDrag},  {587, 40, 144, ZoneDrag},  {560, 16, 144, ZoneDrag},  {560, 41, 144, ZoneDrag},
    {306, 30, 96, ZoneNext},   {305, 30, 96, ZoneDrag},   {1196, 680, 288, ZonePlay}, {921, 696, 288, ZoneSave},
};

TEST(HitZone, APressOnAScaledScreenFindsTheFaceDrawnThere) {
    for (const PressCase& c : Presses) {
        EXPECT_EQ(zoneAtClientPixel(c.x, c.y, c.dpi), c.zone) << "(" << c.x << ", " << c.y << ") at " << c.dpi
                                                              << " DPI";
    }
}

// The glass the trace may be drawn on is plain only in this band (model
// pixels, inclusive), as tools/make_skin.py paints it.
constexpr int GlassBandLeft = 36, GlassBandTop = 100, GlassBandRight = 280, GlassBandBottom = 170;
// The loudest sample a sound reaches.
constexpr double LoudestSample = 0.42;

struct LineOffsetCase {
    const char* line;
    ScreenPoint from, to;
    int width;
    ScreenPoint offsets[3];  // of copies 0 .. width - 1
};

// A line wider than a pixel is its one-pixel line side by side: across its
// run, centred as a point is in its block of 2 or 3 screen pixels.
const LineOffsetCase LineOffsets[] = {
    {"flat, 2 across", {86, 270}, {88, 271}, 2, {{0, -1}, {0, 0}}},
    {"flat, 3 across", {129, 406}, {132, 406}, 3, {{0, -1}, {0, 0}, {0, 1}}},
    {"steep, 2 across", {86, 200}, {88, 260}, 2, {{-1, 0}, {0, 0}}},
    {"steep upwards, 3 across", {129, 406}, {132, 300}, 3, {{-1, 0}, {0, 0}, {1, 0}}},
    {"as steep as long, leftwards", {90, 90}, {86, 94}, 2, {{0, -1}, {0, 0}}},
    {"one pixel across", {43, 135}, {44, 190}, 1, {{0, 0}}},
};

TEST(TraceGeometry, AWideLineIsOnePixelLinesSideBySideAcrossItsRun) {
    for (const LineOffsetCase& c : LineOffsets) {
        for (int copy = 0; copy < c.width; ++copy) {
            const ScreenPoint by = traceLineOffset(c.from, c.to, c.width, copy);
            EXPECT_EQ(by.x, c.offsets[copy].x) << c.line << ", copy " << copy;
            EXPECT_EQ(by.y, c.offsets[copy].y) << c.line << ", copy " << copy;
        }
    }
}

double Loudest[SampleCount];

TEST(TraceGeometry, TheScaledTraceStaysOnThePlainGlassWithRoomForItsPen) {
    for (int n = 0; n < SampleCount; ++n) Loudest[n] = (n / TraceSampleStep) % 2 ? LoudestSample : -LoudestSample;
    for (unsigned dpi : Dpis) {
        TracePlan plan;
        planTrace(Loudest, &plan);
        scaleTrace(&plan, dpi);
        const int reach = traceWidth(dpi) / 2 + 1;
        const auto onGlass = [&](ScreenPoint p) {
            return p.x - reach >= screenEdge(GlassBandLeft, dpi) &&
                   p.x + reach <= screenEdge(GlassBandRight + 1, dpi) &&
                   p.y - reach >= screenEdge(GlassBandTop, dpi) &&
                   p.y + reach <= screenEdge(GlassBandBottom + 1, dpi);
        };
        EXPECT_TRUE(onGlass(plan.start)) << dpi << " DPI";
        for (int i = 0; i < TraceSegmentCount; ++i) {
            ASSERT_TRUE(onGlass(plan.ends[i])) << "point " << i + 1 << " at " << dpi << " DPI";
        }
    }
}

TEST(TraceGeometry, ScalingMovesEachPointToTheMiddleOfItsBlock) {
    double silence[SampleCount] = {};
    TracePlan plan;
    planTrace(silence, &plan);
    TracePlan same = plan;
    scaleTrace(&same, ModelDpi);
    EXPECT_EQ(same.start.x, plan.start.x);
    EXPECT_EQ(same.ends[TraceSegmentCount - 1].x, plan.ends[TraceSegmentCount - 1].x);
    EXPECT_EQ(same.ends[0].y, plan.ends[0].y);
    scaleTrace(&plan, 192);
    // Silence lies on row 135, columns 45 then 43..263: doubled, plus one.
    EXPECT_EQ(plan.start.x, 91);
    EXPECT_EQ(plan.start.y, 271);
    EXPECT_EQ(plan.ends[0].x, 87);
    EXPECT_EQ(plan.ends[TraceSegmentCount - 1].x, 527);
    for (const ScreenPoint& p : plan.ends) ASSERT_EQ(p.y, 271);
    const ScreenPoint axisEnd = scaledPoint(AxisEnd, 288);
    EXPECT_EQ(axisEnd.x, 823);
    EXPECT_EQ(axisEnd.y, 406);
}

}  // namespace
