#!/usr/bin/python3
"""Paints Zinnetar's skin: the green television cabinet the window is shaped as.

Run with Debian's /usr/bin/python3 (python3-pil, python3-numpy, fonts-dejavu-core):

    /usr/bin/python3 tools/make_skin.py [output.bmp]

It writes resources/skin.bmp by default. The build only links that bitmap, so
rerun this after any change here and commit both. The picture is the same on
every run: the only noise comes from a fixed seed.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 400, 273

# The window region the shell cuts out of the desktop; nothing else is shown.
OUTLINE_POLYGON = [(0, 5), (6, 0), (392, 0), (399, 7), (399, 242), (391, 258),
                   (384, 258), (378, 267), (347, 267), (344, 272), (53, 272),
                   (51, 266), (28, 266), (4, 241)]
# Left, top, right, bottom with right and bottom exclusive, as the region
# calls take them.
OUTLINE_ELLIPSES = [(3, 227, 36, 260), (20, 253, 42, 266),
                    (371, 253, 385, 268), (380, 234, 399, 259)]
# Windows and our own rasteriser disagree on edge pixels, so the cabinet is
# painted this far past the outline; beyond it the bitmap stays white.
BLEED = 1

# Glass of the CRT (left, top, right, bottom, inclusive) and its corner radius.
SCREEN = (30, 35, 290, 225)
SCREEN_RADIUS = 16
# The shell draws its trace here; the glass must stay plain and dark in it.
TRACE_BAND = (36, 100, 280, 170)

# Click zones of the control column (inclusive); each face stays inside its own.
CLOSE_ZONE = (373, 11, 390, 26)
NEXT_ZONE = (306, 30, 399, 90)
LED_BAND = (306, 91, 399, 129)
PLAY_ZONE = (306, 130, 399, 226)
SAVE_ZONE = (307, 232, 391, 254)

# Below this row the cabinet turns into its base and feet.
BASE_TOP = 258
FEET = [(17, BASE_TOP - 2, 104, HEIGHT + 8), (296, BASE_TOP - 2, 387, HEIGHT + 8)]

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SUPERSAMPLE = 4
TEXTURE_SEED = 1970

# Light falls from the upper left, as on the desktop icons it sits among.
LIGHT = np.array([-0.55, -0.65, 0.52])
LIGHT = LIGHT / np.linalg.norm(LIGHT)

CABINET_TOP = (80, 150, 88)
CABINET_BOTTOM = (48, 108, 56)
FOOT = (44, 56, 46)
GLASS_CENTRE = (10, 26, 27)
GLASS_EDGE = (3, 11, 12)
NEXT_TOP = (176, 230, 100)
NEXT_BOTTOM = (116, 186, 64)
NEXT_INK = (24, 72, 30)
ALUMINIUM = (196, 198, 196)
PLAY_FACE = (62, 146, 78)
PLAY_INK = (236, 232, 204)
PLATE = (24, 28, 36)
PLATE_INK = (226, 222, 192)
CLOSE_INK = (26, 30, 40)
LED_COLOURS = [(255, 64, 40), (255, 176, 36), (110, 255, 110), (110, 255, 110),
               (255, 176, 36)]
# Pure white is kept for outside the cabinet: a white speck inside would look
# like a hole, and tests/skin_check.py reads it as a cabinet cut short.
BRIGHTEST = 250

YY, XX = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)


def outline_mask():
    """Pixels of the window region, counting every pixel the outline touches."""
    px, py = XX, YY
    on_edge = np.zeros((HEIGHT, WIDTH), bool)
    winding = np.zeros((HEIGHT, WIDTH), int)
    for (x0, y0), (x1, y1) in zip(OUTLINE_POLYGON,
                                  OUTLINE_POLYGON[1:] + OUTLINE_POLYGON[:1]):
        cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)
        on_edge |= ((cross == 0) & (np.minimum(x0, x1) <= px) & (px <= np.maximum(x0, x1))
                    & (np.minimum(y0, y1) <= py) & (py <= np.maximum(y0, y1)))
        winding += ((y0 <= py) & (py < y1) & (cross > 0)).astype(int)
        winding -= ((y1 <= py) & (py < y0) & (cross < 0)).astype(int)
    inside = on_edge | (winding != 0)
    for left, top, right, bottom in OUTLINE_ELLIPSES:
        cx, cy = (left + right) / 2, (top + bottom) / 2
        rx, ry = (right - left) / 2, (bottom - top) / 2
        inside |= ((XX + 0.5 - cx) / rx) ** 2 + ((YY + 0.5 - cy) / ry) ** 2 <= 1
    return inside


def dilate(mask, radius):
    grown = mask.copy()
    padded = np.pad(mask, radius)
    for dy in range(2 * radius + 1):
        for dx in range(2 * radius + 1):
            grown |= padded[dy:dy + HEIGHT, dx:dx + WIDTH]
    return grown


def blur(field, sigma):
    radius = max(1, int(3 * sigma + 0.5))
    taps = np.exp(-0.5 * (np.arange(-radius, radius + 1) / sigma) ** 2)
    taps /= taps.sum()
    for axis in (0, 1):
        padded = np.pad(field, [(radius, radius) if a == axis else (0, 0) for a in (0, 1)],
                        mode="edge")
        size = field.shape[axis]
        field = sum(t * np.take(padded, range(i, i + size), axis=axis)
                    for i, t in enumerate(taps))
    return field


def shift(field, dx, dy):
    moved = np.zeros_like(field)
    h, w = field.shape
    moved[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        field[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return moved


def coverage(draw_shape):
    """Antialiased coverage (0..1) of a shape drawn in 1x pixel coordinates."""
    s = SUPERSAMPLE
    big = Image.new("L", (WIDTH * s, HEIGHT * s), 0)
    draw_shape(ImageDraw.Draw(big), lambda *v: [c * s for c in v])
    small = big.resize((WIDTH, HEIGHT), Image.BOX)
    return np.asarray(small, np.float64) / 255


def rounded_rect(box, radius):
    left, top, right, bottom = box
    return coverage(lambda d, k: d.rounded_rectangle(
        k(left, top, right + 1, bottom + 1), radius=radius * SUPERSAMPLE, fill=255))


def disc(cx, cy, r):
    return coverage(lambda d, k: d.ellipse(k(cx - r, cy - r, cx + r, cy + r), fill=255))


def text_mask(text, size, centre, smooth=False):
    """Coverage of a centred label. Hinted 1x glyphs are crisper; tiny caps
    space unevenly when hinted, so those are drawn large and scaled down."""
    if smooth:
        font = ImageFont.truetype(FONT_BOLD, size * SUPERSAMPLE)
        return coverage(lambda d, k: d.text(k(*centre), text, font=font, fill=255,
                                            anchor="mm"))
    font = ImageFont.truetype(FONT_BOLD, size)
    img = Image.new("L", (WIDTH, HEIGHT), 0)
    ImageDraw.Draw(img).text(centre, text, font=font, fill=255, anchor="mm")
    return np.asarray(img, np.float64) / 255


def light(height):
    """Brightness factor of a height field lit from LIGHT; 1 on flat ground."""
    gy, gx = np.gradient(height)
    normal = np.stack([-gx, -gy, np.ones_like(gx)], axis=-1)
    normal /= np.linalg.norm(normal, axis=-1, keepdims=True)
    return np.clip((normal @ LIGHT) / LIGHT[2], 0.35, 1.6)


def vertical(top, bottom, y0, y1):
    t = np.clip((YY - y0) / max(1, y1 - y0), 0, 1)[..., None]
    return np.array(top, float) * (1 - t) + np.array(bottom, float) * t


def flat(colour):
    return np.broadcast_to(np.array(colour, float), (HEIGHT, WIDTH, 3))


class Canvas:
    def __init__(self):
        self.rgb = np.full((HEIGHT, WIDTH, 3), 255.0)

    def paint(self, cover, colour, shade=None):
        c = np.asarray(colour, float)
        if shade is not None:
            c = c * shade[..., None]
        a = cover[..., None]
        self.rgb = self.rgb * (1 - a) + c * a

    def darken(self, amount):
        self.rgb *= (1 - np.clip(amount, 0, 1))[..., None]

    def lighten(self, amount, tint=(255, 255, 240)):
        a = np.clip(amount, 0, 1)[..., None]
        self.rgb = self.rgb * (1 - a) + np.array(tint, float) * a

    def raised(self, cover, colour, sigma, depth, shadow=(2, 2, 0.35)):
        """A part standing out of what lies under it: drop shadow and bevel."""
        if shadow:
            dx, dy, strength = shadow
            self.darken(blur(shift(cover, dx, dy), sigma + 0.8) * strength * (1 - cover))
        self.paint(cover, colour, light(blur(cover, sigma) * depth))

    def sunk(self, cover, colour, sigma, depth, rim=0.25):
        """A well cut into the surface: its upper left wall lies in shadow."""
        self.paint(cover, colour, light(-blur(cover, sigma) * depth))
        self.darken(cover * blur(1 - shift(cover, 2, 2), sigma) * rim)


def grain(rng):
    """Faint horizontal streaks of lacquered wood, a few percent either way."""
    rows = blur(rng.standard_normal((HEIGHT, 1)).repeat(WIDTH, 1), 1.5)
    fibres = blur(rng.standard_normal((HEIGHT, WIDTH)), 0.7)
    fibres = np.array([np.convolve(r, np.ones(41) / 41, mode="same") for r in fibres])
    return 1 + 0.02 * rows / rows.std() + 0.018 * fibres / fibres.std()


def paint_cabinet(cv, rng, body):
    colour = vertical(CABINET_TOP, CABINET_BOTTOM, 0, BASE_TOP) * grain(rng)[..., None]
    # A soft top-down sheen so the lacquer reads as curved rather than flat.
    sheen = np.clip(1 - YY / 60, 0, 1) ** 2 * 0.10
    upper = body & (YY < BASE_TOP)
    # Clamped so the rim reads as rounded lacquer, not as a lime or black stripe.
    rim = np.clip(light(blur(upper.astype(float), 3.2) * 12), 0.62, 1.22)
    cv.paint(body.astype(float), colour, rim + sheen)

    # Under the cabinet: two rubber feet, and the shadow it casts between them.
    base = (body & (YY >= BASE_TOP)).astype(float)
    cv.paint(base, (20, 34, 24))
    for box in FEET:
        # Lit as whole pads, then cut by the outline, so the cut edge stays unlit.
        pad = rounded_rect(box, 7)
        cv.paint(pad * base, vertical((92, 110, 94), FOOT, box[1], box[1] + 14),
                 light(blur(pad, 1.6) * 7))
    cv.darken(base * np.clip(1 - (YY - BASE_TOP) / 3, 0, 1) * 0.45)


def paint_screen(cv):
    left, top, right, bottom = SCREEN
    bezel = rounded_rect((left - 8, top - 8, right + 8, bottom + 8), SCREEN_RADIUS + 7)
    cv.raised(bezel, flat((74, 140, 78)) * vertical((1.08,) * 3, (0.92,) * 3, top, bottom),
              2.2, 4.5, shadow=(2, 3, 0.30))
    well = rounded_rect((left - 3, top - 3, right + 3, bottom + 3), SCREEN_RADIUS + 3)
    cv.sunk(well, (16, 30, 24), 1.4, 5, rim=0.4)

    glass = rounded_rect(SCREEN, SCREEN_RADIUS)
    cx, cy = (left + right) / 2, (top + bottom) / 2
    # Darker towards the rim, as a curved tube is; smooth, so the trace band stays plain.
    r2 = ((XX - cx) / ((right - left) / 2)) ** 2 + ((YY - cy) / ((bottom - top) / 2)) ** 2
    t = np.clip(r2, 0, 1.4)[..., None] / 1.4
    colour = np.array(GLASS_CENTRE, float) * (1 - t) + np.array(GLASS_EDGE, float) * t
    cv.paint(glass, colour)
    cv.darken(glass * blur(1 - shift(glass, 3, 3), 2.0) * 0.7)

    # Reflection of a window on the bulging glass: a soft arc in the top corner
    # and a thin one along the bottom, both well clear of the trace band.
    fade = TRACE_BAND[1] - 12
    arc = np.clip(1 - np.abs(np.hypot((XX - 180) / 190, (YY - 205) / 155) - 1) / 0.08, 0, 1)
    glare = arc * (YY < fade) * (XX < 200) * np.clip((fade - YY) / 30, 0, 1)
    glare += np.clip(1 - ((XX - 70) / 26) ** 2 - ((YY - 60) / 16) ** 2, 0, 1) * 0.6
    glare *= np.clip(1 - ((XX - 50) / 150) ** 2, 0, 1)
    lower = (np.clip(1 - np.abs(YY - (bottom - 11)) / 2.5, 0, 1)
             * np.clip(1 - ((XX - 200) / 70) ** 2, 0, 1))
    cv.lighten(glass * np.clip(glare, 0, 1) * 0.11, tint=(200, 240, 230))
    cv.lighten(glass * lower * 0.08, tint=(200, 240, 230))


def paint_grille(cv):
    """Speaker slots under the screen; the tube had to sound somewhere."""
    for i in range(22):
        x = 58 + i * 9
        slot = rounded_rect((x, 239, x + 4, 252), 2)
        cv.sunk(slot, (24, 52, 30), 0.8, 3, rim=0.4)


def paint_nameplate(cv):
    plate = rounded_rect((128, 9, 192, 22), 4)
    cv.raised(plate, vertical((206, 204, 170), (150, 146, 112), 9, 22), 0.9, 3,
              shadow=(1, 1, 0.35))
    ink = text_mask("ZINNETAR", 9, (160.5, 16), smooth=True)
    cv.lighten(shift(ink, 0, 1) * 0.5, tint=(235, 232, 200))
    cv.paint(ink, (60, 66, 40))


def paint_column(cv):
    panel = rounded_rect((302, 6, 395, 229), 10)
    cv.sunk(panel, (66, 130, 72), 2.5, 2.5, rim=0.08)
    # The panel keeps the cabinet's lacquer gradient so it doesn't read as a hole.
    cv.rgb *= (1 + 0.06 * panel * np.clip(1 - (YY - 6) / 220, 0, 1))[..., None]


def paint_close(cv):
    left, top, right, bottom = CLOSE_ZONE
    cx, cy = (left + right + 1) / 2, (top + bottom + 1) / 2
    cv.sunk(disc(cx, cy, 7.5), (58, 112, 62), 1.0, 2, rim=0.15)
    arm = 4.2
    stroke = int(2.8 * SUPERSAMPLE)
    ink = coverage(lambda d, k: (
        d.line(k(cx - arm, cy - arm, cx + arm, cy + arm), fill=255, width=stroke),
        d.line(k(cx - arm, cy + arm, cx + arm, cy - arm), fill=255, width=stroke)))
    cv.lighten(shift(ink, 0, 1) * 0.35, tint=(150, 200, 150))
    cv.paint(ink, CLOSE_INK)


def paint_next(cv):
    left, top, right, bottom = NEXT_ZONE
    box = (left + 5, top + 5, right - 6, bottom - 6)
    face = rounded_rect(box, 9)
    cv.raised(face, vertical(NEXT_TOP, NEXT_BOTTOM, box[1], box[3]), 1.6, 4.5,
              shadow=(2, 3, 0.28))
    # Glossy upper half, as moulded plastic buttons catch the light.
    gloss = rounded_rect((box[0] + 4, box[1] + 3, box[2] - 4, (box[1] + box[3]) // 2), 6)
    cv.lighten(gloss * np.clip(1 - (YY - box[1]) / 26, 0, 1) * 0.16, tint=(235, 255, 215))
    centre = ((box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2 + 1)
    ink = text_mask("Next!", 21, centre)
    cv.lighten(shift(ink, 1, 1) * 0.45, tint=(215, 245, 175))
    cv.paint(ink, NEXT_INK)


def paint_leds(cv):
    left, top, right, bottom = LED_BAND
    cy = (top + bottom) / 2
    strip = rounded_rect((left + 6, cy - 9, right - 6, cy + 9), 8)
    cv.sunk(strip, (22, 36, 28), 1.2, 4, rim=0.3)
    count = len(LED_COLOURS)
    step = (right - left - 26) / (count - 1)
    for i, colour in enumerate(LED_COLOURS):
        x = left + 13 + i * step
        cv.paint(disc(x, cy, 4.6), (12, 16, 14))
        lens = disc(x, cy, 3.4)
        glow = np.clip(1 - np.hypot(XX - x, YY - cy) / 7.5, 0, 1) ** 2 * 0.5 * strip
        cv.lighten(glow * (1 - lens), tint=colour)
        cv.paint(lens, colour)
        cv.lighten(disc(x - 1.1, cy - 1.2, 1.2) * 0.75, tint=(255, 250, 235))


def paint_play(cv, rng):
    left, top, right, bottom = PLAY_ZONE
    box = (left + 4, top + 4, right - 5, bottom - 5)
    panel = rounded_rect(box, 10)
    # Brushed aluminium: fine horizontal streaks of slightly different greys.
    streaks = 1 + 0.035 * blur(rng.standard_normal((HEIGHT, 1)), 0.6).repeat(WIDTH, 1)
    metal = vertical(ALUMINIUM, (158, 160, 158), box[1], box[3]) * streaks[..., None]
    cv.raised(panel, metal, 1.4, 6, shadow=(2, 3, 0.45))

    cx, cy, r = (box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2, 30
    cv.sunk(disc(cx, cy, r + 3.5), (110, 112, 110), 1.2, 4, rim=0.35)
    cap = disc(cx, cy, r)
    # A domed cap: brightest towards the light, with a hard specular spot.
    dome = np.clip(1 - np.hypot(XX - cx, YY - cy) / r, 0, 1)
    cv.raised(cap, flat(PLAY_FACE), 3.0, 14, shadow=(2, 3, 0.5))
    cv.rgb *= (1 + 0.25 * cap * np.sqrt(dome) - 0.12 * cap)[..., None]
    spot = np.clip(1 - np.hypot((XX - cx + 11) / 12, (YY - cy + 14) / 6), 0, 1)
    cv.lighten(cap * spot * 0.5, tint=(225, 250, 225))

    tri = coverage(lambda d, k: d.polygon(
        k(cx - 5, cy - 17, cx + 7, cy - 11, cx - 5, cy - 5), fill=255))
    ink = np.maximum(text_mask("Play", 15, (cx, cy + 7)), tri)
    cv.darken(shift(ink, 1, 1) * 0.45)
    cv.paint(ink, PLAY_INK)


def paint_save(cv):
    left, top, right, bottom = SAVE_ZONE
    box = (left + 6, top + 3, right - 6, bottom - 3)
    plate = rounded_rect(box, 5)
    cv.raised(plate, vertical((38, 42, 52), PLATE, box[1], box[3]), 0.9, -4,
              shadow=None)
    cv.lighten(plate * blur(1 - shift(plate, -1, -1), 0.7) * 0.18, tint=(120, 150, 130))
    centre = ((box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2)
    cv.paint(text_mask("save...", 13, centre), PLATE_INK)


def render():
    rng = np.random.default_rng(TEXTURE_SEED)
    body = dilate(outline_mask(), BLEED)
    cv = Canvas()
    paint_cabinet(cv, rng, body)
    paint_nameplate(cv)
    paint_screen(cv)
    paint_grille(cv)
    paint_column(cv)
    paint_close(cv)
    paint_next(cv)
    paint_leds(cv)
    paint_play(cv, rng)
    paint_save(cv)
    rgb = np.clip(np.rint(cv.rgb), 0, BRIGHTEST)
    rgb[~body] = 255
    return Image.fromarray(rgb.astype(np.uint8), "RGB")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "resources", "skin.bmp")
    target = sys.argv[1] if len(sys.argv) > 1 else default
    render().save(target, "BMP")
    print("make_skin: wrote", os.path.normpath(target))


if __name__ == "__main__":
    main()
