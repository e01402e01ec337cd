// SkinImage: a picture of the television's skin as the display draws it.
#pragma once
#include <cstdint>

// Rows top-down with no padding between them, each pixel 0xXXRRGGBB: in
// memory B, G, R and a byte nothing reads, what a 32-bit top-down DIB
// section holds.
struct SkinImage {
    uint32_t* pixels;
    int width;
    int height;
};
