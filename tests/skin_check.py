#!/usr/bin/python3
"""Checks the skins against the window outline and the click zones at each
display scale, and that tools/make_skin.py paints the committed ones again
byte for byte.

    /usr/bin/python3 tests/skin_check.py

The skins are the program's (facts.SKINS: resources/skin.bmp for 96 DPI,
skin-200.png for 192 and skin-300.png for 288) and make_skin.py's renders for
120 and 144 DPI, the pictures the program's frames at those scales are
compared with. make_skin.py paints every one of them anew, all at once, in a
folder of its own, the run's folder skin_check/ where it runs (emptied as it
starts, named in every FAIL: line, the renders kept there); each
committed skin must be its render's bytes, and is then judged as the
program carries it. At each scale the outline, the zones and the glass are
the model's, scaled as pixel edges (facts.screen_edge: model pixel m starts
at screen pixel ceil(m * dpi / 96)), as the program scales its region and
zones: the skin must be white outside the outline and nowhere white inside,
each face must lie in its zone and fill it, the glass must be dark to its
edges and plain under the trace.

The outline (from the test rig, where the tests keep the program's facts)
and the zones are written out on their own, not taken from
tools/make_skin.py, so that a slip in the generator shows up as a mismatch
instead of being checked against itself.
"""

import colorsys
import math
import struct
import subprocess
import sys
from fractions import Fraction
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import (FACES, MODEL_DPI, OUTLINE_ELLIPSES, OUTLINE_POLYGON, SKIN_HEIGHT, SKINS, SOURCE,  # noqa: E402
                   screen_edge, skin_size)
from report import check, finish, part, require, run_folder  # noqa: E402

MAKE_SKIN = SOURCE / "tools" / "make_skin.py"
# The scales the program's frames are judged at beside those it carries a
# skin for: make_skin.py's renders for them are judged here.
RENDERED_ONLY_DPIS = (120, 144)
WHITE = (255, 255, 255)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# 8 bits a channel, colour type 2 (RGB: no palette, no alpha), deflate,
# adaptive filtering, not interlaced.
PNG_FORMAT = (8, 2, 0, 0, 0)
# Nothing but the pixels: no gamma or colour profile for a decoder to apply.
PNG_CHUNKS = {b"IHDR", b"IDAT", b"IEND"}

# Boxes are (left, top, right, bottom), inclusive, in the model's pixels.
COLUMN = (296, 0, 399, SKIN_HEIGHT - 1)
LIGHTS = (296, 91, 399, 129)
GLASS = (30, 35, 290, 225)
# The dark gasket round the glass reads as screen too, so its edges may sit a
# few model pixels out.
GLASS_SLACK = 5
TRACE_BAND = (36, 100, 280, 170)
# The dimmest trace green the shell draws has G 50; the glass under it must
# stay well below that, and smooth (a step between two screen pixels), or the
# trace drowns in it.
TRACE_BAND_MAX = 40
TRACE_BAND_STEP = 3
# Glass and gasket stay below this everywhere, glare included; the bezel doesn't.
GLASS_DARK = 64


def blue_black(r, g, b):
    return max(r, g, b) < 64 and abs(g - r) <= 12 and b >= g + 2


def lime(r, g, b):
    # By hue, so the button's shaded rim counts as well as its lit top;
    # the cabinet green is bluer, the amber lights redder. Not as dark as the
    # olive where the last amber light's glow meets the dark strip (a value
    # of 49 at 96 DPI, 50 at 192 and 288); the button's rim is 65 and more.
    hue, saturation, value = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    return 55 <= hue * 360 <= 105 and saturation >= 0.3 and value * 255 >= 60


def warm_light(r, g, b):
    return r >= 190 and b <= 120 and r - g >= 50


def aluminium(r, g, b):
    return max(r, g, b) - min(r, g, b) <= 8 and r + g + b >= 360 and (r, g, b) != WHITE


ZONES = {name: zone for name, _, zone in FACES}
# Each face is told apart by the pixels only it has. Every such pixel found in
# the search box must lie in the face's zone, and the zone must hold enough of
# them, so a face drawn elsewhere, cut short or missing is caught.
FACE_PIXELS = [
    # name, pixels, search box, zone, fewest pixels at 96 DPI (more by the area at a larger scale)
    ("close mark", blue_black, (296, 0, 399, 29), ZONES["Close"], 25),
    ("Next! button", lime, COLUMN, ZONES["Next!"], 2000),
    ("lights", warm_light, COLUMN, LIGHTS, 40),
    ("Play panel", aluminium, COLUMN, ZONES["Play"], 2500),
    ("save... label", blue_black, (296, 227, 399, SKIN_HEIGHT - 1), ZONES["save..."], 700),
]


def screen_box(box, dpi):
    """An inclusive box of model pixels as the inclusive box of screen pixels they cover."""
    left, top, right, bottom = box
    return (screen_edge(left, dpi), screen_edge(top, dpi),
            screen_edge(right + 1, dpi) - 1, screen_edge(bottom + 1, dpi) - 1)


def bmp_header_problems(data, dpi):
    width, height = skin_size(dpi)
    if len(data) < 54 or data[:2] != b"BM":
        return ["not a BMP file"]
    offset, = struct.unpack_from("<I", data, 10)
    header_size, found_width, found_height, planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if header_size != 40:
        return ["info header is %d bytes, not a BITMAPINFOHEADER" % header_size]
    if (found_width, found_height) != (width, height):
        return ["size is %dx%d, want %dx%d (bottom-up)" % (found_width, found_height, width, height)]
    if (planes, bpp, compression) != (1, 24, 0):
        return ["planes %d, %d bpp, compression %d; want 1, 24, 0" % (planes, bpp, compression)]
    stride = (width * 3 + 3) // 4 * 4
    return [] if len(data) >= offset + stride * height else ["pixel data is cut short"]


def png_chunks(data):
    """[(type, body)] of a PNG's chunks, as far as they are whole."""
    chunks, at = [], len(PNG_SIGNATURE)
    while at + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        chunks.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def png_header_problems(data, dpi):
    if not data.startswith(PNG_SIGNATURE):
        return ["not a PNG file"]
    chunks = png_chunks(data)
    if not (chunks and chunks[0][0] == b"IHDR" and len(chunks[0][1]) == 13):
        return ["the PNG has no header chunk"]
    problems = []
    width, height, *kind = struct.unpack(">IIBBBBB", chunks[0][1])
    if (width, height) != skin_size(dpi):
        problems.append("size is %dx%d, want %dx%d" % (width, height, *skin_size(dpi)))
    if tuple(kind) != PNG_FORMAT:
        problems.append("bit depth, colour type, compression, filter and interlace are %s, want %s"
                        % (tuple(kind), PNG_FORMAT))
    extra = sorted({name for name, _ in chunks} - PNG_CHUNKS)
    if extra:
        problems.append("the PNG holds chunks besides the pixels: %s" % b", ".join(extra).decode("latin-1"))
    if chunks[-1][0] != b"IEND":
        problems.append("the PNG is cut short")
    return problems


def polygon_rows(polygon, width, height):
    """Which integer points (x, y) lie inside the polygon by the winding rule
    or on its edge, as region edges go: row by row, from where each edge
    crosses the row, in exact fractions."""
    inside = np.zeros((height, width), bool)
    edges = list(zip(polygon, polygon[1:] + polygon[:1]))
    for y in range(height):
        winding = np.zeros(width + 1, int)
        for (x0, y0), (x1, y1) in edges:
            if not min(y0, y1) <= y <= max(y0, y1):
                continue
            if y0 == y1:
                inside[y, max(min(x0, x1), 0):max(x0, x1) + 1] = True
                continue
            crossing = x0 + Fraction((y - y0) * (x1 - x0), y1 - y0)
            if crossing.denominator == 1 and 0 <= crossing < width:
                inside[y, int(crossing)] = True
            # Points left of where an upward edge crosses wind once round it,
            # left of a downward one once back; its top row is its own, not its bottom.
            if y != max(y0, y1):
                direction = 1 if y1 > y0 else -1
                winding[0] += direction
                winding[min(max(math.ceil(crossing), 0), width)] -= direction
        inside[y] |= np.cumsum(winding)[:width] != 0
    return inside


def outline_at(dpi):
    """The window region at dpi: the outline's points and ellipse boxes scaled as pixel edges."""
    width, height = skin_size(dpi)
    polygon = [(screen_edge(x, dpi), screen_edge(y, dpi)) for x, y in OUTLINE_POLYGON]
    inside = polygon_rows(polygon, width, height)
    ys, xs = np.mgrid[0:height, 0:width] + 0.5
    for box in OUTLINE_ELLIPSES:
        left, top, right, bottom = (screen_edge(v, dpi) for v in box)
        rx, ry = (right - left) / 2, (bottom - top) / 2
        inside |= ((xs - left - rx) / rx) ** 2 + ((ys - top - ry) / ry) ** 2 <= 1
    return inside


def grow(mask):
    """The mask and every pixel beside one of its pixels, diagonals too."""
    height, width = mask.shape
    padded = np.pad(mask, 1)
    return np.logical_or.reduce([padded[dy:dy + height, dx:dx + width] for dy in range(3) for dx in range(3)])


def first(mask):
    y, x = np.argwhere(mask)[0]
    return int(x), int(y)


def outline_problems(pixels, dpi):
    inside = outline_at(dpi)
    white = (pixels == 255).all(axis=2)
    # Windows and the painter may part by a pixel at the outline's edge.
    near = grow(inside)
    rim = grow(np.pad(~inside, 1, constant_values=True))[1:-1, 1:-1]
    problems = []
    if (~near & ~white).any():
        x, y = first(~near & ~white)
        problems.append("pixel (%d, %d) outside the outline is %s, not white" % (x, y, tuple(pixels[y, x])))
    if (~rim & white).any():
        problems.append("pixel (%d, %d) inside the outline is white: cabinet cut off" % first(~rim & white))
    return problems


def box_pixels(box):
    left, top, right, bottom = box
    return ((x, y) for y in range(top, bottom + 1) for x in range(left, right + 1))


def inside(box, x, y):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def face_problems(px, dpi):
    problems = []
    for name, kind, search, zone, fewest in FACE_PIXELS:
        zone = screen_box(zone, dpi)
        found = [(x, y) for x, y in box_pixels(screen_box(search, dpi)) if kind(*px[x, y])]
        strays = [p for p in found if not inside(zone, *p)]
        fewest = fewest * dpi * dpi // (MODEL_DPI * MODEL_DPI)
        if strays:
            problems.append("%s: %d of its pixels lie outside its zone %s, e.g. %s"
                            % (name, len(strays), zone, strays[0]))
        elif len(found) < fewest:
            problems.append("%s: only %d of its pixels in its zone %s, want %d or more"
                            % (name, len(found), zone, fewest))
    return problems


def dark_run(pixels, x, y, dx, dy):
    """Last pixel of the dark glass reached walking from (x, y) by (dx, dy)."""
    height, width, _ = pixels.shape
    while 0 <= x + dx < width and 0 <= y + dy < height and pixels[y + dy, x + dx].max() < GLASS_DARK:
        x, y = x + dx, y + dy
    return x if dx else y


def screen_problems(pixels, dpi):
    left, top, right, bottom = screen_box(GLASS, dpi)
    cx, cy = (left + right) // 2, (top + bottom) // 2
    slack = screen_edge(GLASS_SLACK, dpi)
    problems = ["screen glass %s edge at %d, want %d" % (side, found, want)
                for side, found, want in [("left", dark_run(pixels, cx, cy, -1, 0), left),
                                          ("right", dark_run(pixels, cx, cy, 1, 0), right),
                                          ("top", dark_run(pixels, cx, cy, 0, -1), top),
                                          ("bottom", dark_run(pixels, cx, cy, 0, 1), bottom)]
                if abs(found - want) > slack]
    left, top, right, bottom = screen_box(TRACE_BAND, dpi)
    band = pixels[top:bottom + 1, left:right + 1]
    bright = band.max(axis=2) > TRACE_BAND_MAX
    across = np.abs(np.diff(band, axis=1)).max(axis=2) > TRACE_BAND_STEP
    down = np.abs(np.diff(band, axis=0)).max(axis=2) > TRACE_BAND_STEP
    if bright.any():
        x, y = first(bright)
        problems.append("glass at (%d, %d) is %s, too bright under the trace" % (left + x, top + y, tuple(band[y, x])))
    elif across.any() or down.any():
        x, y = first(across) if across.any() else first(down)
        problems.append("glass under the trace is not plain at (%d, %d)" % (left + x, top + y))
    return problems


def judge(path, dpi):
    """What is wrong with the skin at path, painted for dpi, against the
    outline, zones and glass scaled for dpi."""
    data = path.read_bytes()
    problems = (bmp_header_problems if path.suffix == ".bmp" else png_header_problems)(data, dpi)
    if problems:
        return problems
    image = Image.open(path).convert("RGB")
    pixels = np.asarray(image, np.int16)
    return outline_problems(pixels, dpi) + face_problems(image.load(), dpi) + screen_problems(pixels, dpi)


def start_render(dpi, target):
    """make_skin.py painting the skin for dpi to target, started and left running."""
    return subprocess.Popen([sys.executable, str(MAKE_SKIN), "--scale", "%d/%d" % (dpi, MODEL_DPI), str(target)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def main():
    if len(sys.argv) != 1:
        print("usage: skin_check.py")
        return 2
    # The run's folder where CTest runs it (build/<preset>/tests/skin_check).
    folder = run_folder(Path.cwd() / "skin_check")
    rows = [(dpi, path) for dpi, path, _ in SKINS] + [(dpi, None) for dpi in RENDERED_ONLY_DPIS]
    renders = []
    for dpi, committed in rows:
        target = folder / (committed.name if committed else "skin-%d-dpi.png" % dpi)
        renders.append((dpi, committed, target, start_render(dpi, target)))
    for dpi, committed, target, render in renders:
        with part("skin for %d DPI" % dpi):
            output, _ = render.communicate()
            require(render.returncode == 0 and target.exists(),
                    "%d DPI: tools/make_skin.py failed:\n%s" % (dpi, output))
            if committed:
                check(committed.read_bytes() == target.read_bytes(),
                      "%s is not what tools/make_skin.py paints for %d DPI (%s): run it and commit the skins"
                      % (committed.name, dpi, target))
            judged = committed or target
            problems = judge(judged, dpi)
            for problem in problems:
                check(False, "%s at %d DPI: %s" % (judged.name, dpi, problem))
            if not problems:
                print("skin_check: %s fits the outline at %d DPI, faces sit in their zones, screen is clear"
                      % (judged.name, dpi))
    print("the renders are in", folder)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
