#!/usr/bin/python3
"""Paints Zinnetar's skin: the green television cabinet the window is shaped as.

Run with Debian's /usr/bin/python3 (python3-pil, python3-numpy, fonts-dejavu-core):

    /usr/bin/python3 tools/make_skin.py
    /usr/bin/python3 tools/make_skin.py --scale S OUTPUT

With no arguments it writes the skins the program carries: resources/skin.bmp
for 96 DPI and resources/skin-200.png and skin-300.png for 200 % and 300 %.
With --scale it writes the skin for that scale of the model (1.25 is 120
DPI) to OUTPUT, a .png or .bmp. The build only links the committed files, so
rerun this after any change here and commit them all.

The set is described once, in the model's pixels (the window's 400 x 300
client pixels at 96 DPI), and painted for the scale rather than stretched:
every size, position, radius, blur and stroke is scaled, the lettering set
at its scaled size, and the outline's points and ellipse boxes scaled as
pixel edges (model pixel m starts at screen pixel ceil(m * scale), as
shell/display_scale.cpp has it), so the picture fills exactly the region the
window is cut to. The picture is the same on every run: the only noise comes
from a fixed seed, drawn at the model's pixels and spread smoothly over the
screen's, so the wood and metal have the same grain at every scale.
"""

import argparse
import math
import os
from fractions import Fraction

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
# painted this far past the outline; beyond it the bitmap stays white. In
# screen pixels: the two rasterisers part by one pixel at any scale.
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

# The skins the program carries (resources/skin.rc): scale and file name.
CARRIED_SKINS = [(1, "skin.bmp"), (2, "skin-200.png"), (3, "skin-300.png")]


def plain_number(value):
    """A Fraction as an int when it is whole, else as a float: at a whole
    scale every product keeps the type it has at 1x, so the 1x picture comes
    out bit for bit as it did before it could be scaled."""
    return int(value) if value.denominator == 1 else float(value)


def screen_edge(model, scale):
    """The screen pixel at which model pixel `model` starts (display_scale.h)."""
    return math.ceil(model * scale)


def dilate(mask, radius):
    grown = mask.copy()
    padded = np.pad(mask, radius)
    height, width = mask.shape
    for dy in range(2 * radius + 1):
        for dx in range(2 * radius + 1):
            grown |= padded[dy:dy + height, dx:dx + width]
    return grown


def blur(field, sigma):
    """Gaussian blur, sigma in pixels of the field."""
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
    """The field moved by whole pixels, zeros coming in."""
    moved = np.zeros_like(field)
    h, w = field.shape
    moved[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        field[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return moved


def sample_along(values, at, axis):
    """values read at fractional indices `at` along axis, linearly between
    neighbours and held at the ends; at whole indices exactly the values."""
    last = values.shape[axis] - 1
    at = np.clip(at, 0, last)
    low = np.floor(at).astype(int)
    high = np.minimum(low + 1, last)
    weight = (at - low).reshape([-1 if a == axis else 1 for a in range(values.ndim)])
    return np.take(values, low, axis=axis) * (1 - weight) + np.take(values, high, axis=axis) * weight


class Canvas:
    """The picture being painted at one scale, and where each of its pixels
    lies in the model. Lengths and positions given to its methods are in
    model pixels."""

    def __init__(self, scale):
        self.scale = scale
        self.s = plain_number(scale)
        self.width, self.height = screen_edge(WIDTH, scale), screen_edge(HEIGHT, scale)
        rows, columns = np.mgrid[0:self.height, 0:self.width].astype(np.float64)
        # Smooth fields are functions of the model's pixel indices, so each
        # screen pixel takes them at its centre in those units; at 1x these
        # are the pixel's own indices.
        self.xx = (columns + 0.5) / self.s - 0.5
        self.yy = (rows + 0.5) / self.s - 0.5
        # Which model row a screen row belongs to, as its top edge tells.
        self.row_top = rows / self.s
        self.rgb = np.full((self.height, self.width, 3), 255.0)

    def blur(self, field, sigma):
        return blur(field, sigma * self.s)

    def shift(self, field, dx, dy):
        """The field moved by (dx, dy) model pixels; a move that falls
        between screen pixels blends the two whole moves beside it."""
        dx, dy = dx * self.s, dy * self.s
        if dx != int(dx):
            low = math.floor(dx)
            return (self.shift_screen(field, low, dy) * (low + 1 - dx)
                    + self.shift_screen(field, low + 1, dy) * (dx - low))
        return self.shift_screen(field, int(dx), dy)

    def shift_screen(self, field, dx, dy):
        if dy != int(dy):
            low = math.floor(dy)
            return shift(field, dx, low) * (low + 1 - dy) + shift(field, dx, low + 1) * (dy - low)
        return shift(field, dx, int(dy))

    def from_model(self, field):
        """A field drawn at the model's pixels, read at this canvas's pixels."""
        rows = sample_along(field, self.yy[:, 0], 0)
        return sample_along(rows, self.xx[0], 1)

    def light(self, height):
        """Brightness factor of a height field lit from LIGHT; 1 on flat ground.
        Slopes are taken per model pixel, so a bevel is lit alike at any scale."""
        gy, gx = np.gradient(height)
        gy, gx = gy * self.s, gx * self.s
        normal = np.stack([-gx, -gy, np.ones_like(gx)], axis=-1)
        normal /= np.linalg.norm(normal, axis=-1, keepdims=True)
        return np.clip((normal @ LIGHT) / LIGHT[2], 0.35, 1.6)

    def vertical(self, top, bottom, y0, y1):
        t = np.clip((self.yy - y0) / max(1, y1 - y0), 0, 1)[..., None]
        return np.array(top, float) * (1 - t) + np.array(bottom, float) * t

    def flat(self, colour):
        return np.broadcast_to(np.array(colour, float), (self.height, self.width, 3))

    def coverage(self, draw_shape):
        """Antialiased coverage (0..1) of a shape drawn in model coordinates."""
        factor = SUPERSAMPLE * self.scale
        if factor.denominator == 1:
            factor = int(factor)
            to_big = lambda *v: [c * factor for c in v]  # noqa: E731
        else:
            # Whole subpixels, so that the pieces PIL draws a shape from meet.
            to_big = lambda *v: [round(c * factor) for c in v]  # noqa: E731
        big = Image.new("L", (self.width * SUPERSAMPLE, self.height * SUPERSAMPLE), 0)
        draw_shape(ImageDraw.Draw(big), to_big)
        small = big.resize((self.width, self.height), Image.BOX)
        return np.asarray(small, np.float64) / 255

    def rounded_rect(self, box, radius):
        left, top, right, bottom = box
        return self.coverage(lambda d, k: d.rounded_rectangle(
            k(left, top, right + 1, bottom + 1), radius=k(radius)[0], fill=255))

    def disc(self, cx, cy, r):
        return self.coverage(lambda d, k: d.ellipse(k(cx - r, cy - r, cx + r, cy + r), fill=255))

    def text_mask(self, text, size, centre, smooth=False):
        """Coverage of a centred label, set at its scaled size. Hinted glyphs
        are crisper; tiny caps space unevenly when hinted, so those are drawn
        large and scaled down."""
        if smooth:
            font = ImageFont.truetype(FONT_BOLD, round(size * SUPERSAMPLE * self.s))
            return self.coverage(lambda d, k: d.text(k(*centre), text, font=font, fill=255,
                                                     anchor="mm"))
        font = ImageFont.truetype(FONT_BOLD, round(size * self.s))
        img = Image.new("L", (self.width, self.height), 0)
        ImageDraw.Draw(img).text([c * self.s for c in centre], text, font=font, fill=255,
                                 anchor="mm")
        return np.asarray(img, np.float64) / 255

    def outline_mask(self):
        """Pixels of the window region at this scale, counting every pixel the
        outline touches: its points and boxes scaled as pixel edges, as the
        shell scales the region."""
        py, px = np.mgrid[0:self.height, 0:self.width].astype(np.float64)
        polygon = [(screen_edge(x, self.scale), screen_edge(y, self.scale))
                   for x, y in OUTLINE_POLYGON]
        on_edge = np.zeros((self.height, self.width), bool)
        winding = np.zeros((self.height, self.width), int)
        for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
            cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)
            on_edge |= ((cross == 0) & (min(x0, x1) <= px) & (px <= max(x0, x1))
                        & (min(y0, y1) <= py) & (py <= max(y0, y1)))
            winding += ((y0 <= py) & (py < y1) & (cross > 0)).astype(int)
            winding -= ((y1 <= py) & (py < y0) & (cross < 0)).astype(int)
        inside = on_edge | (winding != 0)
        for box in OUTLINE_ELLIPSES:
            left, top, right, bottom = (screen_edge(v, self.scale) for v in box)
            cx, cy = (left + right) / 2, (top + bottom) / 2
            rx, ry = (right - left) / 2, (bottom - top) / 2
            inside |= ((px + 0.5 - cx) / rx) ** 2 + ((py + 0.5 - cy) / ry) ** 2 <= 1
        return inside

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
            self.darken(self.blur(self.shift(cover, dx, dy), sigma + 0.8) * strength * (1 - cover))
        self.paint(cover, colour, self.light(self.blur(cover, sigma) * depth))

    def sunk(self, cover, colour, sigma, depth, rim=0.25):
        """A well cut into the surface: its upper left wall lies in shadow."""
        self.paint(cover, colour, self.light(-self.blur(cover, sigma) * depth))
        self.darken(cover * self.blur(1 - self.shift(cover, 2, 2), sigma) * rim)


def grain(rng):
    """Faint horizontal streaks of lacquered wood, a few percent either way,
    at the model's pixels."""
    rows = blur(rng.standard_normal((HEIGHT, 1)).repeat(WIDTH, 1), 1.5)
    fibres = blur(rng.standard_normal((HEIGHT, WIDTH)), 0.7)
    fibres = np.array([np.convolve(r, np.ones(41) / 41, mode="same") for r in fibres])
    return 1 + 0.02 * rows / rows.std() + 0.018 * fibres / fibres.std()


def paint_cabinet(cv, rng, body):
    colour = cv.vertical(CABINET_TOP, CABINET_BOTTOM, 0, BASE_TOP) * cv.from_model(grain(rng))[..., None]
    # A soft top-down sheen so the lacquer reads as curved rather than flat.
    sheen = np.clip(1 - cv.yy / 60, 0, 1) ** 2 * 0.10
    upper = body & (cv.row_top < BASE_TOP)
    # Clamped so the rim reads as rounded lacquer, not as a lime or black stripe.
    rim = np.clip(cv.light(cv.blur(upper.astype(float), 3.2) * 12), 0.62, 1.22)
    cv.paint(body.astype(float), colour, rim + sheen)

    # Under the cabinet: two rubber feet, and the shadow it casts between them.
    base = (body & (cv.row_top >= BASE_TOP)).astype(float)
    cv.paint(base, (20, 34, 24))
    for box in FEET:
        # Lit as whole pads, then cut by the outline, so the cut edge stays unlit.
        pad = cv.rounded_rect(box, 7)
        cv.paint(pad * base, cv.vertical((92, 110, 94), FOOT, box[1], box[1] + 14),
                 cv.light(cv.blur(pad, 1.6) * 7))
    cv.darken(base * np.clip(1 - (cv.yy - BASE_TOP) / 3, 0, 1) * 0.45)


def paint_screen(cv):
    left, top, right, bottom = SCREEN
    XX, YY = cv.xx, cv.yy
    bezel = cv.rounded_rect((left - 8, top - 8, right + 8, bottom + 8), SCREEN_RADIUS + 7)
    cv.raised(bezel, cv.flat((74, 140, 78)) * cv.vertical((1.08,) * 3, (0.92,) * 3, top, bottom),
              2.2, 4.5, shadow=(2, 3, 0.30))
    well = cv.rounded_rect((left - 3, top - 3, right + 3, bottom + 3), SCREEN_RADIUS + 3)
    cv.sunk(well, (16, 30, 24), 1.4, 5, rim=0.4)

    glass = cv.rounded_rect(SCREEN, SCREEN_RADIUS)
    cx, cy = (left + right) / 2, (top + bottom) / 2
    # Darker towards the rim, as a curved tube is; smooth, so the trace band stays plain.
    r2 = ((XX - cx) / ((right - left) / 2)) ** 2 + ((YY - cy) / ((bottom - top) / 2)) ** 2
    t = np.clip(r2, 0, 1.4)[..., None] / 1.4
    colour = np.array(GLASS_CENTRE, float) * (1 - t) + np.array(GLASS_EDGE, float) * t
    cv.paint(glass, colour)
    cv.darken(glass * cv.blur(1 - cv.shift(glass, 3, 3), 2.0) * 0.7)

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
        slot = cv.rounded_rect((x, 239, x + 4, 252), 2)
        cv.sunk(slot, (24, 52, 30), 0.8, 3, rim=0.4)


def paint_nameplate(cv):
    plate = cv.rounded_rect((128, 9, 192, 22), 4)
    cv.raised(plate, cv.vertical((206, 204, 170), (150, 146, 112), 9, 22), 0.9, 3,
              shadow=(1, 1, 0.35))
    ink = cv.text_mask("ZINNETAR", 9, (160.5, 16), smooth=True)
    cv.lighten(cv.shift(ink, 0, 1) * 0.5, tint=(235, 232, 200))
    cv.paint(ink, (60, 66, 40))


def paint_column(cv):
    panel = cv.rounded_rect((302, 6, 395, 229), 10)
    cv.sunk(panel, (66, 130, 72), 2.5, 2.5, rim=0.08)
    # The panel keeps the cabinet's lacquer gradient so it doesn't read as a hole.
    cv.rgb *= (1 + 0.06 * panel * np.clip(1 - (cv.yy - 6) / 220, 0, 1))[..., None]


def paint_close(cv):
    left, top, right, bottom = CLOSE_ZONE
    cx, cy = (left + right + 1) / 2, (top + bottom + 1) / 2
    cv.sunk(cv.disc(cx, cy, 7.5), (58, 112, 62), 1.0, 2, rim=0.15)
    arm = 4.2
    stroke = int(2.8 * SUPERSAMPLE * cv.s)
    ink = cv.coverage(lambda d, k: (
        d.line(k(cx - arm, cy - arm, cx + arm, cy + arm), fill=255, width=stroke),
        d.line(k(cx - arm, cy + arm, cx + arm, cy - arm), fill=255, width=stroke)))
    cv.lighten(cv.shift(ink, 0, 1) * 0.35, tint=(150, 200, 150))
    cv.paint(ink, CLOSE_INK)


def paint_next(cv):
    left, top, right, bottom = NEXT_ZONE
    box = (left + 5, top + 5, right - 6, bottom - 6)
    face = cv.rounded_rect(box, 9)
    cv.raised(face, cv.vertical(NEXT_TOP, NEXT_BOTTOM, box[1], box[3]), 1.6, 4.5,
              shadow=(2, 3, 0.28))
    # Glossy upper half, as moulded plastic buttons catch the light.
    gloss = cv.rounded_rect((box[0] + 4, box[1] + 3, box[2] - 4, (box[1] + box[3]) // 2), 6)
    cv.lighten(gloss * np.clip(1 - (cv.yy - box[1]) / 26, 0, 1) * 0.16, tint=(235, 255, 215))
    centre = ((box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2 + 1)
    ink = cv.text_mask("Next!", 21, centre)
    cv.lighten(cv.shift(ink, 1, 1) * 0.45, tint=(215, 245, 175))
    cv.paint(ink, NEXT_INK)


def paint_leds(cv):
    left, top, right, bottom = LED_BAND
    cy = (top + bottom) / 2
    strip = cv.rounded_rect((left + 6, cy - 9, right - 6, cy + 9), 8)
    cv.sunk(strip, (22, 36, 28), 1.2, 4, rim=0.3)
    count = len(LED_COLOURS)
    step = (right - left - 26) / (count - 1)
    for i, colour in enumerate(LED_COLOURS):
        x = left + 13 + i * step
        cv.paint(cv.disc(x, cy, 4.6), (12, 16, 14))
        lens = cv.disc(x, cy, 3.4)
        glow = np.clip(1 - np.hypot(cv.xx - x, cv.yy - cy) / 7.5, 0, 1) ** 2 * 0.5 * strip
        cv.lighten(glow * (1 - lens), tint=colour)
        cv.paint(lens, colour)
        cv.lighten(cv.disc(x - 1.1, cy - 1.2, 1.2) * 0.75, tint=(255, 250, 235))


def paint_play(cv, rng):
    left, top, right, bottom = PLAY_ZONE
    box = (left + 4, top + 4, right - 5, bottom - 5)
    panel = cv.rounded_rect(box, 10)
    # Brushed aluminium: fine horizontal streaks of slightly different greys.
    streaks = cv.from_model(1 + 0.035 * blur(rng.standard_normal((HEIGHT, 1)), 0.6).repeat(WIDTH, 1))
    metal = cv.vertical(ALUMINIUM, (158, 160, 158), box[1], box[3]) * streaks[..., None]
    cv.raised(panel, metal, 1.4, 6, shadow=(2, 3, 0.45))

    cx, cy, r = (box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2, 30
    cv.sunk(cv.disc(cx, cy, r + 3.5), (110, 112, 110), 1.2, 4, rim=0.35)
    cap = cv.disc(cx, cy, r)
    # A domed cap: brightest towards the light, with a hard specular spot.
    dome = np.clip(1 - np.hypot(cv.xx - cx, cv.yy - cy) / r, 0, 1)
    cv.raised(cap, cv.flat(PLAY_FACE), 3.0, 14, shadow=(2, 3, 0.5))
    cv.rgb *= (1 + 0.25 * cap * np.sqrt(dome) - 0.12 * cap)[..., None]
    spot = np.clip(1 - np.hypot((cv.xx - cx + 11) / 12, (cv.yy - cy + 14) / 6), 0, 1)
    cv.lighten(cap * spot * 0.5, tint=(225, 250, 225))

    tri = cv.coverage(lambda d, k: d.polygon(
        k(cx - 5, cy - 17, cx + 7, cy - 11, cx - 5, cy - 5), fill=255))
    ink = np.maximum(cv.text_mask("Play", 15, (cx, cy + 7)), tri)
    cv.darken(cv.shift(ink, 1, 1) * 0.45)
    cv.paint(ink, PLAY_INK)


def paint_save(cv):
    left, top, right, bottom = SAVE_ZONE
    box = (left + 6, top + 3, right - 6, bottom - 3)
    plate = cv.rounded_rect(box, 5)
    cv.raised(plate, cv.vertical((38, 42, 52), PLATE, box[1], box[3]), 0.9, -4,
              shadow=None)
    cv.lighten(plate * cv.blur(1 - cv.shift(plate, -1, -1), 0.7) * 0.18, tint=(120, 150, 130))
    centre = ((box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2)
    cv.paint(cv.text_mask("save...", 13, centre), PLATE_INK)


def render(scale=Fraction(1)):
    """The skin for a scale of the model (a Fraction; 1 is 96 DPI)."""
    rng = np.random.default_rng(TEXTURE_SEED)
    cv = Canvas(scale)
    body = dilate(cv.outline_mask(), BLEED)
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


def write(image, target):
    """BMP or PNG by the name's ending; the PNG 8-bit RGB with no ancillary chunks."""
    if target.lower().endswith(".png"):
        image.save(target, "PNG", optimize=True)
    elif target.lower().endswith(".bmp"):
        image.save(target, "BMP")
    else:
        raise SystemExit("make_skin: %s: name a .png or a .bmp" % target)
    print("make_skin: wrote", os.path.normpath(target))


def main():
    parser = argparse.ArgumentParser(description="Paints Zinnetar's skin.")
    parser.add_argument("--scale", type=Fraction, help="scale of the model, e.g. 1.25 for 120 DPI")
    parser.add_argument("output", nargs="?", help="the .png or .bmp to write (with --scale)")
    args = parser.parse_args()
    if (args.scale is None) != (args.output is None):
        parser.error("--scale and OUTPUT go together")
    if args.scale is not None:
        if args.scale <= 0:
            parser.error("the scale must be above 0")
        write(render(args.scale), args.output)
        return
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for scale, name in CARRIED_SKINS:
        write(render(Fraction(scale)), os.path.join(resources, name))


if __name__ == "__main__":
    main()
