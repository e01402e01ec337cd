// SkinImage: a picture of the television's skin as the display draws it.
#pragma once
#include <cstdint>

// Rows top-down with no padding between them, each pixel 0x00RRGGBB: in
// memory B, G, R, 0, what a 32-bit top-down DIB section holds.
struct SkinImage {
    uint32_t* pixels;
    int width;
    int height;
};
