#!/usr/bin/python3
"""Paints Zinnetar's program icon: the green television set of the skin, seen
whole, with its dark glass, a green trace on it and the control column.

Run with Debian's /usr/bin/python3 (python3-pil, python3-numpy):

    /usr/bin/python3 tools/make_icon.py [output.ico [preview.png]]

It writes resources/zinnetar.ico by default: 16, 24, 32, 48 and 256 pixel
images, the small ones as 32-bit bitmaps with their mask (as every Windows
reads them), the 256 pixel one as PNG (as Explorer expects at that size).
The build only links the file, so rerun this after any change here and commit
both. The picture is the same on every run: there is no noise in it.
A preview PNG, if named, shows every size side by side.
"""

import io
import os
import struct
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_skin import (ALUMINIUM, CABINET_BOTTOM, CABINET_TOP, FOOT, GLASS_CENTRE,  # noqa: E402
                       GLASS_EDGE, NEXT_BOTTOM, NEXT_TOP, PLAY_FACE)

SIZES = (16, 24, 32, 48, 256)
PNG_FROM = 256           # images this large are stored as PNG inside the icon
SUPERSAMPLE = 8

# The set on a square canvas, in units of the icon's width (left, top, right,
# bottom). It is wider than tall, like the window, and stands on two feet.
CABINET = (0.02, 0.16, 0.98, 0.84)
FEET = [(0.12, 0.82, 0.30, 0.92), (0.70, 0.82, 0.88, 0.92)]
GLASS = (0.09, 0.24, 0.68, 0.76)
COLUMN = (0.74, 0.24, 0.92, 0.76)
NEXT_FACE = (0.74, 0.24, 0.92, 0.40)
PLAY_CAP = (0.83, 0.60, 0.075)   # centre x, centre y, radius

# The trace is brighter than the shell's shimmering one, so that it still
# reads as a wave at 16 pixels.
TRACE = (96, 230, 104)
RIM = (22, 52, 28)       # a dark edge keeps the set apart from any desktop
GLASS_RIM = (8, 18, 14)
TRACE_CYCLES = 1.5


def snap(box, size):
    """A box in units, moved to whole pixels of an image of this size, so that
    the small images keep crisp edges."""
    return tuple(round(v * size) for v in box)


class Layer:
    """One image drawn SUPERSAMPLE times larger and averaged down; colour
    and coverage kept apart so that edges blend with the desktop."""

    def __init__(self, size):
        self.size = size
        self.rgb = np.zeros((size, size, 3))
        self.alpha = np.zeros((size, size))

    def coverage(self, draw_shape):
        s = SUPERSAMPLE
        big = Image.new("L", (self.size * s, self.size * s), 0)
        draw_shape(ImageDraw.Draw(big), s)
        small = big.resize((self.size, self.size), Image.BOX)
        return np.asarray(small, np.float64) / 255

    def paint(self, cover, colour):
        c = np.asarray(colour, float)
        a = cover[..., None]
        self.rgb = self.rgb * (1 - a) + c * a
        self.alpha = self.alpha + cover * (1 - self.alpha)

    def rounded(self, box, radius):
        left, top, right, bottom = box
        return self.coverage(lambda d, s: d.rounded_rectangle(
            (left * s, top * s, right * s - 1, bottom * s - 1), radius=radius * s, fill=255))

    def image(self):
        rgba = np.dstack([np.clip(np.rint(self.rgb), 0, 255), np.clip(np.rint(self.alpha * 255), 0, 255)])
        return Image.fromarray(rgba.astype(np.uint8), "RGBA")


def vertical(size, top_colour, bottom_colour, y0, y1):
    t = np.clip((np.arange(size)[:, None, None] + 0.5 - y0) / max(1, y1 - y0), 0, 1)
    column = np.array(top_colour, float) * (1 - t) + np.array(bottom_colour, float) * t
    return np.broadcast_to(column, (size, size, 3))


def render(size):
    layer = Layer(size)
    edge = max(1, size // 24)          # rim width in pixels
    radius = max(2, size // 8)

    for foot in FEET:
        layer.paint(layer.rounded(snap(foot, size), max(1, size // 32)), FOOT)

    left, top, right, bottom = snap(CABINET, size)
    layer.paint(layer.rounded((left, top, right, bottom), radius), RIM)
    inner = (left + edge, top + edge, right - edge, bottom - edge)
    layer.paint(layer.rounded(inner, max(1, radius - edge)),
                vertical(size, CABINET_TOP, CABINET_BOTTOM, inner[1], inner[3]))
    # The lacquer catches the light along its top edge.
    sheen = layer.rounded((inner[0] + edge, inner[1], inner[2] - edge, inner[1] + max(1, size // 16)), 0)
    layer.paint(sheen * 0.35, (200, 235, 190))

    gl, gt, gr, gb = snap(GLASS, size)
    layer.paint(layer.rounded((gl, gt, gr, gb), max(1, size // 12)), GLASS_RIM)
    glass = (gl + edge, gt + edge, gr - edge, gb - edge)
    cx, cy = (glass[0] + glass[2]) / 2, (glass[1] + glass[3]) / 2
    yy, xx = np.mgrid[0:size, 0:size] + 0.5
    r2 = ((xx - cx) / ((glass[2] - glass[0]) / 2)) ** 2 + ((yy - cy) / ((glass[3] - glass[1]) / 2)) ** 2
    t = np.clip(r2, 0, 1.4)[..., None] / 1.4
    layer.paint(layer.rounded(glass, max(1, size // 14)),
                np.array(GLASS_CENTRE, float) * (1 - t) + np.array(GLASS_EDGE, float) * t)

    # The trace: a fading wave across the glass, drawn as one thick line.
    width = glass[2] - glass[0]
    amplitude = (glass[3] - glass[1]) * 0.30
    xs = np.linspace(glass[0] + edge, glass[2] - edge, 64)
    fade = np.clip((glass[2] - edge - xs) / (width * 0.25), 0, 1)
    ys = cy - amplitude * fade * np.sin(2 * np.pi * TRACE_CYCLES * (xs - glass[0]) / width)
    stroke = max(1.0, size / 20)
    trace = layer.coverage(lambda d, s: d.line([(x * s, y * s) for x, y in zip(xs, ys)],
                                               fill=255, width=int(stroke * s), joint="curve"))
    layer.paint(trace * layer.rounded(glass, 0), TRACE)

    # The control column: the lime Next! face and the round Play cap.
    layer.paint(layer.rounded(snap(NEXT_FACE, size), max(1, size // 20)),
                vertical(size, NEXT_TOP, NEXT_BOTTOM, *snap(NEXT_FACE, size)[1::2]))
    px, py, pr = PLAY_CAP[0] * size, PLAY_CAP[1] * size, max(1.5, PLAY_CAP[2] * size)
    ring = pr + max(1, size / 32)
    layer.paint(layer.coverage(lambda d, s: d.ellipse(((px - ring) * s, (py - ring) * s, (px + ring) * s,
                                                       (py + ring) * s), fill=255)), ALUMINIUM)
    layer.paint(layer.coverage(lambda d, s: d.ellipse(((px - pr) * s, (py - pr) * s, (px + pr) * s,
                                                       (py + pr) * s), fill=255)), PLAY_FACE)
    return layer.image()


def dib(image):
    """An icon image as Windows stores the small ones: a BITMAPINFOHEADER of
    twice the height (colour rows and mask rows), bottom-up BGRA rows, then
    the 1-bit AND mask, each mask row padded to 32 bits."""
    size = image.width
    rgba = np.asarray(image)
    bgra = rgba[::-1, :, [2, 1, 0, 3]]
    mask_row_bytes = (size + 31) // 32 * 4
    mask = np.zeros((size, mask_row_bytes * 8), np.uint8)
    mask[:, :size] = rgba[::-1, :, 3] == 0
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         size * size * 4 + mask_row_bytes * size, 0, 0, 0, 0)
    return header + bgra.tobytes() + np.packbits(mask, axis=1).tobytes()


def png(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def icon_file(images):
    """ICONDIR, one ICONDIRENTRY per image (a width of 256 is written as 0),
    then the images in the same order."""
    blobs = [png(im) if im.width >= PNG_FROM else dib(im) for im in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for im, blob in zip(images, blobs):
        side = im.width % 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def preview(images):
    """Every size on a light and a dark strip, as desktops show them."""
    gap = 8
    width = sum(im.width for im in images) + gap * (len(images) + 1)
    height = max(im.height for im in images) + 2 * gap
    sheet = Image.new("RGBA", (width, 2 * height), (236, 236, 236, 255))
    sheet.paste((40, 44, 52, 255), (0, height, width, 2 * height))
    x = gap
    for im in images:
        for y in (gap, height + gap):
            sheet.alpha_composite(im, (x, y + height - 2 * gap - im.height))
        x += im.width + gap
    return sheet.convert("RGB")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "zinnetar.ico")
    images = [render(size) for size in SIZES]
    with open(target, "wb") as f:
        f.write(icon_file(images))
    print("make_icon: wrote", os.path.normpath(target))
    if len(sys.argv) > 2:
        preview(images).save(sys.argv[2], "PNG")
        print("make_icon: wrote", os.path.normpath(sys.argv[2]))


if __name__ == "__main__":
    main()
