"""What a frame of the program's window must look like on a screen of any
DPI (96 unless told otherwise), judged on its pixels: an H x W x 3 array of
a screen grab, screen_edge(400) x screen_edge(300) at that DPI, model pixel
m covering screen pixels screen_edge(m) .. screen_edge(m + 1) - 1
(facts.py). Here are the one judge of each thing a frame shows:

- the outline, drawn independently of the program and scaled as pixel
  edges (outline_masks, outline_problems);
- the skin outside the trace band: at a scale the program carries a skin
  for, that skin pixel for pixel (the committed skins, which
  tools/make_skin.py paints byte for byte: skin_check.py); at any other,
  close to make_skin's own render there and closer than the 1x skin
  stretched (skin_problems);
- the trace by its colours in its band, each point at the middle of its
  model pixel's block: the flat trace (flat_trace_problems), a generated
  sound's trace (trace_problems), the saved sound's trace: each point at
  its place (trace_points_missing) and each segment one stroke, without a
  gap, about a model pixel wide (trace_stroke_faults); at a carried scale
  also nothing drawn over the skin beyond the band, and only in the
  trace's colours within it.

The skins are read, and make_skin's renders made, when first asked for
(render_skins starts the renders at once). Importing it starts nothing."""
import functools
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from facts import (AXIS_X, AXIS_Y, FILE_SCALE, MODEL_DPI, OUTLINE_ELLIPSES, OUTLINE_POLYGON, SKIN_HEIGHT, SKIN_PATH,
                   SKINS, SOURCE, TRACE_START_X, TRACE_X, TRACE_Y, is_trace_colour, model_pixel, screen_box,
                   screen_centre, screen_edge, skin_size, window_size)

MAKE_SKIN = SOURCE / "tools" / "make_skin.py"
# The scales the program carries a skin for, as DPIs: it shows those skins
# pixel for pixel.
CARRIED_SKINS = {dpi: path for dpi, path, _ in SKINS}
RENDERED_DPIS = tuple(CARRIED_SKINS)
# Where the trace and the axis may draw, in model pixels (inclusive).
TRACE_BOX = (AXIS_X[0], TRACE_Y[0], AXIS_X[1], TRACE_Y[1])
AXIS_BOX = (AXIS_X[0], AXIS_Y, AXIS_X[1], AXIS_Y)
# A skin area-scaled from a larger one differs from make_skin's own render
# at that scale where make_skin draws edges and hinted text anew; over the
# pixels compared it may differ by this much on average, per channel.
# Measured with PIL's area (box) resize of the 2x render: 1.74 at 120 DPI
# and 1.30 at 144; the 1x skin stretched lies 2.06 to 2.53 away.
CLOSE_SKIN_MEAN = 2.5


def overhang(dpi):
    """Model pixels a line of the trace may reach beyond its own: none at
    the model's scale, one where a pen is wider or narrower than a model
    pixel's block."""
    return 0 if dpi == MODEL_DPI else 1


def widened(box, by):
    left, top, right, bottom = box
    return left - by, top - by, right + by, bottom + by


def skin_pixels():
    """The 1x skin bitmap as rows of RGB, SKIN_HEIGHT x WINDOW_WIDTH x 3."""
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


def box_mask(box, dpi, shape):
    """The screen pixels of a model box at dpi, as a mask of shape."""
    left, top, right, bottom = screen_box(box, dpi)
    mask = np.zeros(shape, dtype=bool)
    mask[max(top, 0):bottom + 1, max(left, 0):right + 1] = True
    return mask


@dataclass
class ScaleView:
    """The window at one DPI: its size, its outline's masks (inside and
    outside, 2 screen pixels in from the edge either way), the skin's rows
    inside the outline (over_skin), the trace band and the axis' band (each
    with the pen's overhang), and the pixels the skin is compared on."""
    dpi: int
    width: int
    height: int
    inside: np.ndarray
    outside: np.ndarray
    over_skin: np.ndarray
    band: np.ndarray
    axis_band: np.ndarray
    compared: np.ndarray


@functools.lru_cache(maxsize=None)
def scale_view(dpi):
    width, height = window_size(dpi)
    inside, outside = outline_masks(dpi=dpi)
    rows = np.arange(height)[:, None]
    over_skin = inside & (rows < screen_edge(SKIN_HEIGHT, dpi))
    band = box_mask(widened(TRACE_BOX, overhang(dpi)), dpi, (height, width))
    axis_band = box_mask(widened(AXIS_BOX, overhang(dpi)), dpi, (height, width))
    return ScaleView(dpi, width, height, inside, outside, over_skin, band, axis_band, over_skin & ~band)


def scale_word(dpi):
    """The scale make_skin is asked for at dpi: 1, 1.25, 1.5, 2, 3, ..."""
    return f"{dpi / MODEL_DPI:g}"


_renders = {}                           # dpi: the make_skin process, then its picture


def render_skins(dpis):
    """Starts make_skin for each DPI the program carries no skin for at
    once, so that the renders are made while the rig comes up."""
    for dpi in dpis:
        if dpi not in _renders and dpi not in CARRIED_SKINS:
            # In a folder of its own, where nothing else can be written over;
            # it goes once the render is read.
            folder = Path(tempfile.mkdtemp(prefix="zinnetar-skin-render-"))
            target = folder / f"skin_{dpi}.bmp"
            process = subprocess.Popen([sys.executable, str(MAKE_SKIN), "--scale", scale_word(dpi), str(target)],
                                       cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            _renders[dpi] = (process, target)


def skin_at(dpi):
    """The skin the window must show at dpi as rows of RGB (the carried one,
    or make_skin's render at that scale), or a string saying why there is none."""
    if dpi in CARRIED_SKINS:
        return carried_skin(dpi)
    render_skins([dpi])
    made = _renders[dpi]
    if isinstance(made, tuple):
        process, target = made
        output = process.communicate()[0]
        if process.returncode != 0 or not target.is_file():
            made = (f"tools/make_skin.py --scale {scale_word(dpi)} made no render (exit code {process.returncode}): "
                    f"{output.strip()[-300:]}")
        else:
            made = np.asarray(Image.open(target).convert("RGB"), dtype=np.int16)
        shutil.rmtree(target.parent, ignore_errors=True)
        _renders[dpi] = made
    return made


@functools.lru_cache(maxsize=None)
def carried_skin(dpi):
    return np.asarray(Image.open(CARRIED_SKINS[dpi]).convert("RGB"), dtype=np.int16)


def skin():
    """The 1x skin, read once."""
    return carried_skin(MODEL_DPI)


def render_missing(dpi):
    """Why there is no skin to judge the window's against at dpi, or None."""
    made = skin_at(dpi)
    return made if isinstance(made, str) else None


@functools.lru_cache(maxsize=None)
def stretched_skins(dpi):
    """The 1x skin stretched to the skin's size at dpi, as a program with
    one skin would show it: pixel for pixel repeated, and smoothed."""
    size = skin_size(dpi)
    one = Image.fromarray(skin().astype(np.uint8))
    return {how: np.asarray(one.resize(size, method), dtype=np.int16)
            for how, method in (("repeated", Image.NEAREST), ("smoothed", Image.BILINEAR))}


def skin_distance(frame, skin_rows, view):
    """(pixels that differ, mean difference per channel) of the frame from a
    skin over the pixels compared, the skin's rows laid on the window's."""
    rows = min(skin_rows.shape[0], frame.shape[0])
    mask = view.compared[:rows, :skin_rows.shape[1]]
    difference = np.abs(frame[:rows, :skin_rows.shape[1]] - skin_rows[:rows])[mask]
    return int((difference != 0).any(axis=1).sum()), float(difference.mean()) if difference.size else 0.0


def skin_problems(frame, dpi):
    """What is wrong with the skin the frame shows outside the trace band:
    an empty list when it is the carried skin pixel for pixel (at a scale
    the program carries), or else close to make_skin's render and closer
    than the 1x skin stretched. Also the figures measured, as a dict."""
    view = scale_view(dpi)
    wanted = skin_at(dpi)
    if isinstance(wanted, str):
        return [wanted], {}
    problems = []
    width, height = skin_size(dpi)
    if wanted.shape[:2] != (height, width):
        problems.append(f"the skin to judge against at {scale_word(dpi)}x is {wanted.shape[1]} x {wanted.shape[0]}, "
                        f"not {width} x {height}")
    if frame.shape[:2] != (view.height, view.width):
        return problems + [f"the window's pixels are {frame.shape[1]} x {frame.shape[0]}"], {}
    differing, mean = skin_distance(frame, wanted, view)
    figures = {"differing": differing, "mean": round(mean, 3)}
    for how, stretched in stretched_skins(dpi).items():
        figures[f"1x {how}"] = round(skin_distance(stretched, wanted, view)[1], 3)
    if dpi in CARRIED_SKINS:
        if differing:
            problems.append(f"{differing} pixels differ from the skin carried for {scale_word(dpi)}x "
                            f"(mean difference {mean:.2f})")
        return problems, figures
    if mean > CLOSE_SKIN_MEAN:
        problems.append(f"the skin differs from make_skin's render at {scale_word(dpi)}x by {mean:.2f} per channel "
                        f"on average, more than {CLOSE_SKIN_MEAN}")
    nearest = min(v for k, v in figures.items() if k.startswith("1x"))
    if mean >= nearest:
        problems.append(f"the skin is no closer to make_skin's render at {scale_word(dpi)}x ({mean:.2f}) than the 1x "
                        f"skin stretched ({nearest:.2f})")
    return problems, figures


# --- the trace ------------------------------------------------------------------

def trace_coloured(pixels):
    """Elementwise over an array of RGB pixels: a colour the trace (or the axis) may have."""
    return is_trace_colour(pixels[..., 0], pixels[..., 1], pixels[..., 2])


def trace_points(samples):
    """The 441 points (x, y), in model pixels, at which a sound of 44100
    values in -1..1 is drawn."""
    return [(int(0.5 * a + TRACE_X[0]), int(60 * samples[100 * a] + AXIS_Y)) for a in range(441)]


def fits(frame, view):
    return frame.shape[:2] == (view.height, view.width)


def trace_pixels(frame, dpi=MODEL_DPI):
    """The pixels of the trace band in the trace's colours: what the trace
    and the axis drew (the glass under them is far darker)."""
    return trace_coloured(frame) & scale_view(dpi).band


def drawn(pixels, dpi=MODEL_DPI):
    """What the frame drew over the skin carried for dpi: the pixels inside
    the outline, over the skin's rows, that differ from it."""
    view = scale_view(dpi)
    picture = np.zeros_like(pixels)
    wanted = carried_skin(dpi)
    picture[:wanted.shape[0]] = wanted
    return (pixels != picture).any(axis=2) & view.over_skin


def over_the_skin_problems(frame, dpi, box_band):
    """At a scale the program carries a skin for: what the frame drew over
    that skin beyond box_band (a mask), or within it in colours the trace
    never has. Elsewhere the skin is judged by skin_problems."""
    if dpi not in CARRIED_SKINS:
        return []
    d = drawn(frame, dpi)
    problems = []
    beyond = d & ~box_band
    if beyond.any():
        ys, xs = np.nonzero(beyond)
        problems.append(f"drawn over the skin beyond the trace's place: {len(ys)} pixels, rows {ys.min()}..{ys.max()}, "
                        f"columns {xs.min()}..{xs.max()}")
    odd = d & box_band & ~trace_coloured(frame)
    if odd.any():
        problems.append("drawn pixels in colours the trace never has: "
                        + str(np.unique(frame[odd], axis=0)[:5].tolist()))
    return problems


def model_rows(pixels, dpi):
    """The model rows of the screen rows where pixels (a mask) holds any."""
    return {model_pixel(int(y), dpi) for y in np.flatnonzero(pixels.any(axis=1))}


def axis_rows(dpi):
    return set(range(AXIS_Y - overhang(dpi), AXIS_Y + overhang(dpi) + 1))


def pen_widths_allowed(dpi):
    """Screen pixels across a line of the trace: about the scale, at least one."""
    scale = dpi / MODEL_DPI
    return range(max(1, int(np.floor(scale))), max(1, int(np.ceil(scale))) + 1)


def flat_trace_problems(frame, dpi=MODEL_DPI):
    """What is wrong with the frame as the flat trace before any Next!: the
    axis and the trace on the axis row's block (a pen's overhang into the
    rows beside it allowed off the model's scale), from the axis' first
    model column to its last, as wide as the pen, in more than one shade;
    at a carried scale nothing else drawn over the skin."""
    view = scale_view(dpi)
    if not fits(frame, view):
        return [f"the window's pixels at {dpi} DPI are {frame.shape[1]} x {frame.shape[0]}"]
    on_band = trace_pixels(frame, dpi)
    if not on_band.any():
        return ["nothing is drawn in the trace band"]
    problems = []
    rows = model_rows(on_band, dpi)
    if not rows <= axis_rows(dpi):
        problems.append(f"the flat trace reaches model rows {min(rows)}..{max(rows)}, not only the axis {AXIS_Y}")
    columns = np.flatnonzero(on_band.any(axis=0))
    first, last = model_pixel(int(columns[0]), dpi), model_pixel(int(columns[-1]), dpi)
    if first not in (AXIS_X[0] - overhang(dpi), AXIS_X[0]) or last not in (AXIS_X[1], AXIS_X[1] + overhang(dpi)):
        problems.append(f"the axis runs over model columns {first}..{last}, not {AXIS_X[0]}..{AXIS_X[1]}")
    middle = screen_centre((TRACE_X[0] + TRACE_X[1]) // 2, dpi)
    across = int(on_band[:, middle].sum())
    if across not in pen_widths_allowed(dpi):
        problems.append(f"the flat trace is {across} screen pixels across, not about {dpi / MODEL_DPI:g}")
    if len(np.unique(frame[on_band], axis=0)) < 2:
        problems.append("the flat trace is drawn in a single colour")
    return problems + over_the_skin_problems(frame, dpi, view.axis_band)


def trace_problems(frame, dpi=MODEL_DPI):
    """What is wrong with the frame as a generated sound's trace: an empty
    list when the trace leaves the axis' rows and, at a carried scale,
    nothing is drawn over the skin beyond the trace band nor in other
    colours within it."""
    view = scale_view(dpi)
    if not fits(frame, view):
        return [f"the window's pixels at {dpi} DPI are {frame.shape[1]} x {frame.shape[0]}"]
    problems = []
    if not (model_rows(trace_pixels(frame, dpi), dpi) - axis_rows(dpi)):
        problems.append("the trace does not leave the axis")
    return problems + over_the_skin_problems(frame, dpi, view.band)


def shows_flat_trace(pixels, dpi=MODEL_DPI):
    return not flat_trace_problems(pixels, dpi)


def shows_changed_trace(pixels, dpi=MODEL_DPI):
    return not trace_problems(pixels, dpi)


def differences_but_trace_colours(pixels, reference, dpi=MODEL_DPI):
    """Where two frames of the flat trace differ (inside the outline), other
    than in the colours of the trace's segments, which every frame draws
    anew: an empty list when they are the same frame pixel for pixel."""
    view = scale_view(dpi)
    segments = box_mask((TRACE_X[0], AXIS_Y, TRACE_X[1], AXIS_Y), dpi, (view.height, view.width))
    problems = []
    differ = (pixels != reference).any(axis=2) & view.inside & ~segments
    if differ.any():
        ys, xs = np.nonzero(differ)
        problems.append(f"{len(ys)} pixels differ, rows {ys.min()}..{ys.max()}, columns {xs.min()}..{xs.max()}")
    for name, frame in (("this frame", pixels), ("the reference", reference)):
        if not trace_coloured(frame[segments]).all():
            problems.append(f"the trace's segments of {name} hold colours the trace never has")
    return problems


def trace_points_missing(frame, file_values, dpi=MODEL_DPI):
    """How many of the 439 inner points of the saved sound's trace have no
    trace-coloured pixel at the middle column of their model pixel's block,
    within their model row's block or the one above or below (the file's
    scale may move a point by one model pixel)."""
    on_band = trace_pixels(frame, dpi)
    missing = 0
    for x, y in trace_points(file_values / FILE_SCALE)[1:440]:
        column = screen_centre(x, dpi)
        if not on_band[screen_edge(y - 1, dpi):screen_edge(y + 2, dpi), column].any():
            missing += 1
    return missing


def trace_stroke_faults(frame, file_values, dpi=MODEL_DPI):
    """How many of the saved sound's 440 segments are not drawn as one
    stroke about one model pixel wide: some place along the straight line
    between the middles of its two points' blocks (every half screen pixel)
    has no trace-coloured pixel within one screen pixel, or the stroke
    across it at its middle (down a column for a segment no steeper than
    it is long, else along a row) is thinner than the least pen width. A
    segment whose point the file's scale may move by a model pixel is not
    judged."""
    on_band = trace_pixels(frame, dpi)
    least = pen_widths_allowed(dpi)[0]
    values = file_values / FILE_SCALE
    nudge = 1.0 / FILE_SCALE
    ends = trace_points(values)
    shaky = {a for a in range(441)
             if trace_points(values + nudge)[a] != ends[a] or trace_points(values - nudge)[a] != ends[a]}
    ends[0] = (TRACE_START_X, ends[0][1])
    height, width = on_band.shape
    faults = 0
    for a in range(1, 441):
        if a in shaky or a - 1 in shaky:
            continue
        (x0, y0), (x1, y1) = [(screen_centre(x, dpi), screen_centre(y, dpi)) for x, y in (ends[a - 1], ends[a])]
        steps = 2 * max(abs(x1 - x0), abs(y1 - y0), 1)
        broken = False
        for t in range(steps):
            x, y = round(x0 + (x1 - x0) * t / steps), round(y0 + (y1 - y0) * t / steps)
            if not on_band[max(y - 1, 0):min(y + 2, height), max(x - 1, 0):min(x + 2, width)].any():
                broken = True
                break
        mx, my = round((x0 + x1) / 2), round((y0 + y1) / 2)
        across = on_band[:, mx] if abs(y1 - y0) <= abs(x1 - x0) else on_band[my, :]
        at = my if abs(y1 - y0) <= abs(x1 - x0) else mx
        if across[at]:
            run_start, run_end = at, at
            while run_start > 0 and across[run_start - 1]:
                run_start -= 1
            while run_end + 1 < len(across) and across[run_end + 1]:
                run_end += 1
            thin = run_end - run_start + 1 < least
        else:
            thin = not across[max(at - 1, 0):at + 2].any()
        faults += broken or thin
    return faults


def outline_problems(frame, dpi, behind):
    """What is wrong with the window's shape as the frame shows it: outside
    the scaled outline only what lies behind (colours in behind) shows, and
    inside none of it."""
    view = scale_view(dpi)
    if not fits(frame, view):
        return [f"the window's pixels at {dpi} DPI are {frame.shape[1]} x {frame.shape[0]}"]
    problems = []
    seen = frame[view.outside]
    through = np.zeros(len(seen), dtype=bool)
    for colour in behind:
        through |= (seen == colour).all(axis=1)
    if not through.all():
        problems.append(f"{int((~through).sum())} pixels outside the outline show the window, not what lies "
                        "behind: " + str(np.unique(seen[~through], axis=0)[:5].tolist()))
    shown = frame[view.inside]
    holes = np.zeros(len(shown), dtype=bool)
    for colour in behind:
        holes |= (shown == colour).all(axis=1)
    if holes.any():
        problems.append(f"{int(holes.sum())} pixels inside the outline show what lies behind")
    return problems
