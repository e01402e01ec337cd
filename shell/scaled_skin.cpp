#include "shell/scaled_skin.h"

#include <cstddef>
#include <cstdint>

#include "resources/resource_ids.h"
#include "shell/display_scale.h"
#include "shell/skin_image.h"
#include "shell/skin_file.h"
#include "shell/skin_resample.h"

namespace {

constexpr int SkinModelWidth = 400;  // the 1x skin, in model pixels
constexpr int SkinModelHeight = 273;
constexpr int LargestSkinScale = SkinScales[SkinScaleCount - 1];
constexpr int LargestSkinWidth = SkinModelWidth * LargestSkinScale;
constexpr int LargestSkinHeight = SkinModelHeight * LargestSkinScale;

// The skin a scaled one is drawn from, read once per DPI change; static,
// since the program takes nothing from the heap for its pictures.
uint32_t SourcePixels[LargestSkinWidth * LargestSkinHeight];

// The resource of each carried skin above 1x, by scale.
int pngResourceFor(int scale) {
    switch (scale) {
    case 2:
        return SKIN_200_RESOURCE;
    case 3:
        return SKIN_300_RESOURCE;
    default:
        return 0;
    }
}

bool readLargerSkin(HINSTANCE program, int scale, SkinImage* skin) {
    return readSkinFile(program, pngResourceFor(scale), SourcePixels, sizeof SourcePixels / sizeof SourcePixels[0],
                        skin);
}

// The 1x skin as the program carries it, a bitmap resource.
HBITMAP loadModelSkin(HINSTANCE program) {
    return LoadBitmapW(program, MAKEINTRESOURCEW(SKIN_BITMAP_RESOURCE));
}

// Pixels as a SkinImage holds them: 32-bit rows, top-down (a negative height).
BITMAPINFO skinImageFormat(int width, int height) {
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    return format;
}

// The 1x skin's pixels, read back from its bitmap.
bool readModelSkin(HBITMAP model, HDC surface, SkinImage* skin) {
    BITMAPINFO format = skinImageFormat(SkinModelWidth, SkinModelHeight);
    if (GetDIBits(surface, model, 0, SkinModelHeight, SourcePixels, &format, DIB_RGB_COLORS) != SkinModelHeight)
        return false;
    *skin = {SourcePixels, SkinModelWidth, SkinModelHeight};
    return true;
}

// A bitmap of source drawn at width x height, whose pixels the program
// writes itself; nullptr when it cannot be made or drawn.
HBITMAP drawnBitmapOf(const SkinImage& source, HDC surface, int width, int height) {
    const BITMAPINFO format = skinImageFormat(width, height);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(surface, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    SkinImage target = {static_cast<uint32_t*>(bits), width, height};
    if (bitmap && bits && resampleSkin(source, &target)) return bitmap;
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
}

}  // namespace

HBITMAP makeScaledSkin(HINSTANCE program, HDC surface, unsigned dpi) {
    if (dpi == ModelDpi) return loadModelSkin(program);

    // A larger skin that cannot be read gives way to the 1x one, grown; a
    // 1x one that cannot be read either is shown as it is, or not at all.
    SkinImage source = {};
    const int scale = skinScaleFor(dpi);
    if (scale == 1 || !readLargerSkin(program, scale, &source)) {
        const HBITMAP model = loadModelSkin(program);
        if (!model || !readModelSkin(model, surface, &source)) return model;
        DeleteObject(model);
    }

    return drawnBitmapOf(source, surface, screenEdge(SkinModelWidth, dpi), screenEdge(SkinModelHeight, dpi));
}
