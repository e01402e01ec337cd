#!/usr/bin/python3
"""Checks the skin bitmap against the window outline and the click zones.

    /usr/bin/python3 tests/skin_check.py resources/skin.bmp

The outline (from the test rig, where the tests keep the program's facts)
and the zones are written out on their own, not taken from
tools/make_skin.py, so that a slip in the generator shows up as a mismatch
instead of being checked against itself.
"""

import colorsys
import struct
import sys
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import (CLOSE_MARK, CLOSE_MARK_FAR_CORNER, NEXT_FACE, OUTLINE_ELLIPSES, OUTLINE_POLYGON,  # noqa: E402
                   SKIN_HEIGHT, WINDOW_WIDTH)
from report import check, finish  # noqa: E402

WIDTH, HEIGHT = WINDOW_WIDTH, SKIN_HEIGHT
WHITE = (255, 255, 255)

# Boxes are (left, top, right, bottom), inclusive.
COLUMN = (296, 0, 399, HEIGHT - 1)
GLASS = (30, 35, 290, 225)
# The dark gasket round the glass reads as screen too, so its edges may sit a
# few pixels out.
GLASS_SLACK = 5
TRACE_BAND = (36, 100, 280, 170)
# The dimmest trace green the shell draws has G 50; the glass under it must
# stay well below that, and smooth, or the trace drowns in it.
TRACE_BAND_MAX = 40
TRACE_BAND_STEP = 3
# Glass and gasket stay below this everywhere, glare included; the bezel doesn't.
GLASS_DARK = 64


def blue_black(r, g, b):
    return max(r, g, b) < 64 and abs(g - r) <= 12 and b >= g + 2


def lime(r, g, b):
    # By hue, so the button's shaded rim counts as well as its lit top;
    # the cabinet green is bluer, the amber lights redder.
    hue, saturation, value = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    return 55 <= hue * 360 <= 105 and saturation >= 0.3 and value * 255 >= 50


def warm_light(r, g, b):
    return r >= 190 and b <= 120 and r - g >= 50


def aluminium(r, g, b):
    return max(r, g, b) - min(r, g, b) <= 8 and r + g + b >= 360 and (r, g, b) != WHITE


# Each face is told apart by the pixels only it has. Every such pixel found in
# the search box must lie in the face's zone, and the zone must hold enough of
# them, so a face drawn elsewhere, cut short or missing is caught.
FACES = [
    # name, pixels, search box, zone, fewest pixels
    ("close mark", blue_black, (296, 0, 399, 29), (*CLOSE_MARK, *CLOSE_MARK_FAR_CORNER), 25),
    ("Next! button", lime, COLUMN, (*NEXT_FACE, 399, 90), 2000),
    ("lights", warm_light, COLUMN, (296, 91, 399, 129), 40),
    ("Play panel", aluminium, COLUMN, (306, 130, 399, 226), 2500),
    ("save... label", blue_black, (296, 227, 399, HEIGHT - 1), (307, 232, 391, 254), 700),
]


def check_header(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        return check(False, "%s is not a BMP file" % path)
    offset, = struct.unpack_from("<I", data, 10)
    header_size, width, height, planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if header_size != 40:
        return check(False, "info header is %d bytes, not a BITMAPINFOHEADER" % header_size)
    if (width, height) != (WIDTH, HEIGHT):
        return check(False, "size is %dx%d, want %dx%d (bottom-up)" % (width, height, WIDTH, HEIGHT))
    if (planes, bpp, compression) != (1, 24, 0):
        return check(False, "planes %d, %d bpp, compression %d; want 1, 24, 0"
                     % (planes, bpp, compression))
    stride = (WIDTH * 3 + 3) // 4 * 4
    return check(len(data) >= offset + stride * HEIGHT, "pixel data is cut short")


def in_polygon(x, y):
    """Integer point inside the polygon or on its edge, as region edges go."""
    winding = 0
    n = len(OUTLINE_POLYGON)
    for i in range(n):
        (x0, y0), (x1, y1) = OUTLINE_POLYGON[i], OUTLINE_POLYGON[(i + 1) % n]
        cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0)
        if cross == 0 and min(x0, x1) <= x <= max(x0, x1) and min(y0, y1) <= y <= max(y0, y1):
            return True
        if y0 <= y < y1 and cross > 0:
            winding += 1
        elif y1 <= y < y0 and cross < 0:
            winding -= 1
    return winding != 0


def in_ellipse(x, y):
    for left, top, right, bottom in OUTLINE_ELLIPSES:
        rx, ry = (right - left) / 2, (bottom - top) / 2
        if ((x + 0.5 - left - rx) / rx) ** 2 + ((y + 0.5 - top - ry) / ry) ** 2 <= 1:
            return True
    return False


def grow(cells):
    return {(x + dx, y + dy) for x, y in cells for dx in (-1, 0, 1) for dy in (-1, 0, 1)}


def check_outline(px):
    outline = {(x, y) for y in range(HEIGHT) for x in range(WIDTH)
               if in_polygon(x, y) or in_ellipse(x, y)}
    near = grow(outline)
    rim = grow(set((x, y) for y in range(-1, HEIGHT + 1) for x in range(-1, WIDTH + 1))
               - outline)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            white = px[x, y] == WHITE
            if (x, y) not in near and not white:
                return check(False, "pixel (%d, %d) outside the outline is %s, not white" % (x, y, px[x, y]))
            if (x, y) not in rim and white:
                return check(False, "pixel (%d, %d) inside the outline is white: cabinet cut off" % (x, y))


def box_pixels(box):
    left, top, right, bottom = box
    return ((x, y) for y in range(top, bottom + 1) for x in range(left, right + 1))


def inside(box, x, y):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def check_faces(px):
    for name, kind, search, zone, fewest in FACES:
        found = [(x, y) for x, y in box_pixels(search) if kind(*px[x, y])]
        strays = [p for p in found if not inside(zone, *p)]
        if strays:
            return check(False, "%s: %d of its pixels lie outside its zone %s, e.g. %s"
                         % (name, len(strays), zone, strays[0]))
        if len(found) < fewest:
            return check(False, "%s: only %d of its pixels in its zone %s, want %d or more"
                         % (name, len(found), zone, fewest))


def dark_run(px, x, y, dx, dy):
    """Last pixel of the dark glass reached walking from (x, y) by (dx, dy)."""
    while 0 <= x + dx < WIDTH and 0 <= y + dy < HEIGHT and max(px[x + dx, y + dy]) < GLASS_DARK:
        x, y = x + dx, y + dy
    return x if dx else y


def check_screen(px):
    left, top, right, bottom = GLASS
    cx, cy = (left + right) // 2, (top + bottom) // 2
    edges = [("left", dark_run(px, cx, cy, -1, 0), left),
             ("right", dark_run(px, cx, cy, 1, 0), right),
             ("top", dark_run(px, cx, cy, 0, -1), top),
             ("bottom", dark_run(px, cx, cy, 0, 1), bottom)]
    for side, found, want in edges:
        if abs(found - want) > GLASS_SLACK:
            return check(False, "screen glass %s edge at %d, want %d" % (side, found, want))
    for x, y in box_pixels(TRACE_BAND):
        here = px[x, y]
        if max(here) > TRACE_BAND_MAX:
            return check(False, "glass at (%d, %d) is %s, too bright under the trace" % (x, y, here))
        for nx, ny in ((x + 1, y), (x, y + 1)):
            if inside(TRACE_BAND, nx, ny) and \
                    max(abs(a - b) for a, b in zip(here, px[nx, ny])) > TRACE_BAND_STEP:
                return check(False, "glass under the trace is not plain at (%d, %d)" % (x, y))


def main():
    if len(sys.argv) != 2:
        print("usage: skin_check.py SKIN.bmp")
        sys.exit(2)
    path = sys.argv[1]
    if check_header(path):
        px = Image.open(path).convert("RGB").load()
        check_outline(px)
        check_faces(px)
        check_screen(px)
    code = finish()
    if code == 0:
        print("skin_check: PASS: %s fits the outline, faces sit in their zones, "
              "screen is clear" % path)
    return code


if __name__ == "__main__":
    sys.exit(main())
