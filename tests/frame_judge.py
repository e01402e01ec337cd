"""What a frame of the program's window must look like, judged on its
pixels (an H x W x 3 array of a screen grab): the skin and the window's
outline drawn independently of the program, the trace's colours and
points, what a frame drew over the skin, and the judges of a frame with the
flat trace, with a generated sound's trace, and of the saved sound's trace
on the screen. The skin bitmap is read when first needed. Importing it
starts nothing."""
import functools

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from facts import (AXIS_X, AXIS_Y, FILE_SCALE, MODEL_DPI, OUTLINE_ELLIPSES, OUTLINE_POLYGON, SKIN_HEIGHT, SKIN_PATH,
                   TRACE_X, TRACE_Y, WINDOW_HEIGHT, WINDOW_WIDTH, is_trace_colour, screen_edge, window_size)


def skin_pixels():
    """The skin bitmap as rows of RGB, SKIN_HEIGHT x WINDOW_WIDTH x 3."""
    return np.asarray(Image.open(SKIN_PATH).convert("RGB"), dtype=np.int16)


def outline_masks(margin=2, dpi=MODEL_DPI):
    """(surely_inside, surely_outside): boolean masks of the window at dpi
    (400 x 300 model pixels, screen_edge(400) x screen_edge(300) screen
    pixels), the outline drawn independently of the program with every
    coordinate scaled as a pixel edge, and shrunk or grown by margin screen
    pixels so that how exactly GDI rounds the edges does not matter."""
    # Drawn with a border around it, so that the window's own edge does not
    # count as inside when the outline is shrunk.
    pad = margin + 1
    width, height = window_size(dpi)
    image = Image.new("L", (width + 2 * pad, height + 2 * pad), 0)
    draw = ImageDraw.Draw(image)
    draw.polygon([(screen_edge(x, dpi) + pad, screen_edge(y, dpi) + pad) for x, y in OUTLINE_POLYGON], fill=255)
    for box in OUTLINE_ELLIPSES:
        left, top, right, bottom = (screen_edge(v, dpi) + pad for v in box)
        draw.ellipse((left, top, right - 1, bottom - 1), fill=255)
    size = 2 * margin + 1
    inside = np.asarray(image.filter(ImageFilter.MinFilter(size)))[pad:-pad, pad:-pad] > 0
    outside = np.asarray(image.filter(ImageFilter.MaxFilter(size)))[pad:-pad, pad:-pad] == 0
    return inside, outside


@functools.lru_cache(maxsize=None)
def skin():
    """skin_pixels(), read from the bitmap once, when first asked for."""
    return skin_pixels()


INSIDE, OUTSIDE = outline_masks()
ROWS = np.arange(WINDOW_HEIGHT)[:, None]
COLUMNS = np.arange(WINDOW_WIDTH)[None, :]


def trace_coloured(pixels):
    """Elementwise over an array of RGB pixels: a colour the trace (or the axis) may have."""
    return is_trace_colour(pixels[..., 0], pixels[..., 1], pixels[..., 2])


def trace_points(samples):
    """The 441 points (x, y) at which a sound of 44100 values in -1..1 is drawn."""
    return [(int(0.5 * a + TRACE_X[0]), int(60 * samples[100 * a] + AXIS_Y)) for a in range(441)]


def drawn(pixels):
    """Pixels of the window (inside the outline) that differ from the skin:
    what the frame drew over the picture."""
    picture = np.zeros_like(pixels)
    picture[:SKIN_HEIGHT] = skin()
    return (pixels != picture).any(axis=2) & INSIDE & (ROWS < SKIN_HEIGHT)


def shows_flat_trace(pixels):
    """True when the window shows the skin with only the axis and a flat
    trace drawn over it: every drawn pixel on the axis row, trace-coloured."""
    d = drawn(pixels)
    on_axis = (ROWS == AXIS_Y) & (COLUMNS >= AXIS_X[0]) & (COLUMNS <= AXIS_X[1])
    return bool(d.any() and not (d & ~on_axis).any() and trace_coloured(pixels[d]).all())


def differences_but_trace_colours(pixels, reference):
    """Where two frames of the flat trace differ (inside the outline), other
    than in the colours of the trace's segments, which every frame draws
    anew: an empty list when they are the same frame pixel for pixel."""
    segments = (ROWS == AXIS_Y) & (COLUMNS >= TRACE_X[0]) & (COLUMNS <= TRACE_X[1])
    problems = []
    differ = (pixels != reference).any(axis=2) & INSIDE & ~segments
    if differ.any():
        ys, xs = np.nonzero(differ)
        problems.append(f"{len(ys)} pixels differ, rows {ys.min()}..{ys.max()}, columns {xs.min()}..{xs.max()}")
    for name, frame in (("this frame", pixels), ("the reference", reference)):
        if not trace_coloured(frame[segments]).all():
            problems.append(f"the trace's segments of {name} hold colours the trace never has")
    return problems


def trace_problems(pixels):
    """What is wrong with the window as a frame with a generated sound's trace:
    an empty list when the trace leaves the axis and all drawn pixels lie in
    the trace band and have trace colours."""
    d = drawn(pixels)
    problems = []
    if not (d & (ROWS != AXIS_Y)).any():
        problems.append("the trace does not leave the axis")
    ys, xs = np.nonzero(d)
    if len(ys) and (ys.min() < TRACE_Y[0] or ys.max() > TRACE_Y[1]):
        problems.append(f"drawn pixels reach rows {ys.min()}..{ys.max()}, beyond {TRACE_Y[0]}..{TRACE_Y[1]}")
    if len(xs) and (xs.min() < AXIS_X[0] or xs.max() > AXIS_X[1]):
        problems.append(f"drawn pixels reach columns {xs.min()}..{xs.max()}")
    if not trace_coloured(pixels[d]).all():
        problems.append("drawn pixels in colours the trace never has: "
                        + str(np.unique(pixels[d][~trace_coloured(pixels[d])], axis=0)[:5].tolist()))
    return problems


def shows_changed_trace(pixels):
    return not trace_problems(pixels)


def trace_points_missing(pixels, file_values):
    """How many of the 439 inner points of the saved sound's trace are not
    drawn in the window (to within the one unit the file's scale may differ by)."""
    d = drawn(pixels)
    missing = 0
    for x, y in trace_points(file_values / FILE_SCALE)[1:440]:
        if not d[max(y - 1, 0):y + 2, x].any():
            missing += 1
    return missing
