// SkinPng: the larger skins the program carries, 8-bit RGB PNG files without
// interlace, read from memory into a SkinImage. Any other kind of PNG, and
// anything malformed, truncated or too large for the buffers, is refused.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/skin_image.h"

constexpr int SkinPngLargestSide = 8192;  // pixels; far above the largest skin, so no size sum can overflow

// The scratch bytes readSkinPng needs for a picture of this size: every
// row as the file holds it, a filter byte and three bytes a pixel.
constexpr size_t skinPngScratchBytes(int width, int height) {
    return static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width));
}

// The picture's width and height from the file's header; false when the
// file does not start as a PNG of the kind readSkinPng reads.
bool readSkinPngSize(const uint8_t* png, size_t size, int* width, int* height);

// Reads the picture into pixels, which holds pixelCapacity pixels, using
// scratch of scratchBytes (skinPngScratchBytes) on the way, and sets *image
// to it. False, with nothing promised of the buffers, when it cannot: every
// chunk's CRC is checked, and the IDAT chunks must follow one another.
bool readSkinPng(const uint8_t* png, size_t size, uint32_t* pixels, size_t pixelCapacity, uint8_t* scratch,
                 size_t scratchBytes, SkinImage* image);
