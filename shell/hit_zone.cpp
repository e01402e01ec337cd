#include "shell/hit_zone.h"

#include "shell/display_scale.h"

namespace {

struct ZoneBounds {
    HitZone zone;
    unsigned left, top, right, bottom;  // inclusive
};

// Tested in this order, the first match winning, so a face drawn over
// another would still behave as the first listed. Every face lies inside
// the cabinet's outline, whose right edge is column 398.
constexpr ZoneBounds ZoneTable[] = {
    {ZoneClose, 373, 11, 390, 26},
    {ZoneNext, 306, 30, 398, 90},
    {ZonePlay, 306, 130, 398, 226},
    {ZoneSave, 307, 232, 391, 254},
};

}  // namespace

HitZone zoneAt(unsigned x, unsigned y) {
    for (const ZoneBounds& b : ZoneTable) {
        if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return b.zone;
    }
    return ZoneDrag;
}

FaceBounds faceBounds(HitZone face) {
    for (const ZoneBounds& b : ZoneTable) {
        if (b.zone == face) return {b.left, b.top, b.right, b.bottom};
    }
    return {0, 0, 0, 0};
}

HitZone zoneAtClientPixel(unsigned x, unsigned y, unsigned dpi) {
    return zoneAt(static_cast<unsigned>(modelPixel(static_cast<int>(x), dpi)),
                  static_cast<unsigned>(modelPixel(static_cast<int>(y), dpi)));
}

FaceBounds clientBounds(FaceBounds model, unsigned dpi) {
    const auto edge = [dpi](unsigned m) { return static_cast<unsigned>(screenEdge(static_cast<int>(m), dpi)); };
    return {edge(model.left), edge(model.top), edge(model.right + 1) - 1, edge(model.bottom + 1) - 1};
}

FaceBounds clientFaceBounds(HitZone face, unsigned dpi) {
    if (face == ZoneDrag) return {0, 0, 0, 0};
    return clientBounds(faceBounds(face), dpi);
}
