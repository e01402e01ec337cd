#include "shell/scaled_skin.h"

#include "resources/resource_ids.h"
#include "shell/display_scale.h"

namespace {

constexpr int SkinModelWidth = 400;  // the 1x skin, in model pixels
constexpr int SkinModelHeight = 273;

}  // namespace

// For now every scale is grown from the 1x skin, once per DPI.
HBITMAP makeScaledSkin(HINSTANCE program, HDC surface, unsigned dpi) {
    const HBITMAP model = LoadBitmapW(program, MAKEINTRESOURCEW(SKIN_BITMAP_RESOURCE));
    if (dpi == ModelDpi || !model) return model;
    const int width = screenEdge(SkinModelWidth, dpi), height = screenEdge(SkinModelHeight, dpi);
    const HBITMAP scaled = CreateCompatibleBitmap(surface, width, height);
    const HDC from = CreateCompatibleDC(surface);
    const HDC to = CreateCompatibleDC(surface);
    const HGDIOBJ fromBefore = SelectObject(from, model);
    const HGDIOBJ toBefore = SelectObject(to, scaled);
    SetStretchBltMode(to, COLORONCOLOR);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, SkinModelWidth, SkinModelHeight, SRCCOPY);
    SelectObject(from, fromBefore);
    SelectObject(to, toBefore);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(model);
    return scaled;
}
