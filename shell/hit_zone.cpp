#include "shell/hit_zone.h"

namespace {

struct ZoneBounds {
    HitZone zone;
    unsigned left, top, right, bottom;  // inclusive
};

// Tested in this order, the first match winning, so a face drawn over
// another would still behave as the first listed.
constexpr ZoneBounds ZoneTable[] = {
    {ZoneClose, 373, 11, 390, 26},
    {ZoneNext, 306, 30, 399, 90},
    {ZonePlay, 306, 130, 399, 226},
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
