"""What the window must look like on a screen of any DPI, judged on its
pixels (an H x W x 3 array of a screen grab, screen_edge(400) x
screen_edge(300) at that DPI): the outline scaled as pixel edges, the skin
against tools/make_skin.py's own render at that scale everywhere but the
trace band, and the trace in that band by its colours, each point at the
middle of its model pixel's block and each segment one stroke, without a
gap, about a model pixel wide. A skin the program shows at a scale it
carries no render for must come closer to make_skin's render than the 1x
skin stretched to that size does. The renders are made when first asked
for (render_skins starts them all at once). Importing it starts nothing."""
import functools
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from PIL import Image

from facts import (AXIS_X, AXIS_Y, FILE_SCALE, MODEL_DPI, SKIN_HEIGHT, SKINS, SOURCE, TRACE_START_X, TRACE_X,
                   TRACE_Y, is_trace_colour, model_pixel, screen_box, screen_centre, screen_edge, skin_size, window_size)
from frame_judge import outline_masks, skin_pixels, trace_points

MAKE_SKIN = SOURCE / "tools" / "make_skin.py"
# The scales the program carries a skin for, as DPIs: it shows those renders
# pixel for pixel.
RENDERED_DPIS = tuple(dpi for dpi, _, _ in SKINS)
# Where the trace and the axis may draw, in model pixels (inclusive): their
# band, and one model pixel round it for pens wider than a screen pixel.
TRACE_BAND = (AXIS_X[0] - 1, TRACE_Y[0] - 1, AXIS_X[1] + 1, TRACE_Y[1] + 1)
# A skin area-scaled from a larger render differs from make_skin's own
# render at that scale where make_skin draws edges and hinted text anew;
# over the pixels compared it may differ by this much on average, per
# channel. Measured with PIL's area (box) resize of the 2x render: 1.74 at
# 120 DPI and 1.30 at 144; the 1x skin stretched lies 2.06 to 2.53 away.
CLOSE_SKIN_MEAN = 2.5


@dataclass
class ScaleView:
    """The window at one DPI: its size, its outline's masks (inside and
    outside, 2 screen pixels in from the edge either way, as the 1x test
    allows), the trace band and the pixels the skin is compared on."""
    dpi: int
    width: int
    height: int
    inside: np.ndarray
    outside: np.ndarray
    band: np.ndarray
    compared: np.ndarray


@functools.lru_cache(maxsize=None)
def scale_view(dpi):
    width, height = window_size(dpi)
    inside, outside = outline_masks(dpi=dpi)
    left, top, right, bottom = screen_box(TRACE_BAND, dpi)
    band = np.zeros((height, width), dtype=bool)
    band[top:bottom + 1, left:right + 1] = True
    rows = np.arange(height)[:, None]
    compared = inside & ~band & (rows < screen_edge(SKIN_HEIGHT, dpi))
    return ScaleView(dpi, width, height, inside, outside, band, compared)


def scale_word(dpi):
    """The scale make_skin is asked for at dpi: 1, 1.25, 1.5, 2, 3, ..."""
    return f"{dpi / MODEL_DPI:g}"


_renders = {}                           # dpi: the make_skin process, then its picture


def render_skins(dpis):
    """Starts make_skin for each DPI at once, so that the renders are made
    while the rig comes up."""
    folder = Path(tempfile.mkdtemp(prefix="zinnetar-skins-"))
    for dpi in dpis:
        if dpi not in _renders:
            target = folder / f"skin_{dpi}.bmp"
            # In a folder of its own, where nothing else can be written over.
            process = subprocess.Popen([sys.executable, str(MAKE_SKIN), "--scale", scale_word(dpi), str(target)],
                                       cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            _renders[dpi] = (process, target)


def rendered_skin(dpi):
    """make_skin's skin at dpi's scale as rows of RGB, or a string saying
    why there is none."""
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
            target.unlink()
        _renders[dpi] = made
    return made


def render_missing(dpi):
    """Why make_skin gave no render at dpi's scale, or None when it did."""
    skin = rendered_skin(dpi)
    return skin if isinstance(skin, str) else None


@functools.lru_cache(maxsize=None)
def stretched_skins(dpi):
    """The 1x skin stretched to the skin's size at dpi, as a program with
    one skin would show it: pixel for pixel repeated, and smoothed."""
    size = skin_size(dpi)
    one = Image.fromarray(skin_pixels().astype(np.uint8))
    return {how: np.asarray(one.resize(size, method), dtype=np.int16)
            for how, method in (("repeated", Image.NEAREST), ("smoothed", Image.BILINEAR))}


def skin_distance(frame, skin, view):
    """(pixels that differ, mean difference per channel) of the frame from a
    skin over the pixels compared, the skin's rows laid on the window's."""
    rows = min(skin.shape[0], frame.shape[0])
    mask = view.compared[:rows, :skin.shape[1]]
    difference = np.abs(frame[:rows, :skin.shape[1]] - skin[:rows])[mask]
    return int((difference != 0).any(axis=1).sum()), float(difference.mean()) if difference.size else 0.0


def skin_problems(frame, dpi):
    """What is wrong with the skin the frame shows outside the trace band:
    an empty list when it is make_skin's render at dpi pixel for pixel (at
    a scale the program carries), or else close to it and closer than the
    1x skin stretched. Also the figures measured, as a dict."""
    view = scale_view(dpi)
    skin = rendered_skin(dpi)
    if isinstance(skin, str):
        return [skin], {}
    problems = []
    width, height = skin_size(dpi)
    if skin.shape[:2] != (height, width):
        problems.append(f"make_skin's render at {scale_word(dpi)}x is {skin.shape[1]} x {skin.shape[0]}, "
                        f"not {width} x {height}")
    if frame.shape[:2] != (view.height, view.width):
        return problems + [f"the window's pixels are {frame.shape[1]} x {frame.shape[0]}"], {}
    differing, mean = skin_distance(frame, skin, view)
    figures = {"differing": differing, "mean": round(mean, 3)}
    for how, stretched in stretched_skins(dpi).items():
        figures[f"1x {how}"] = round(skin_distance(stretched, skin, view)[1], 3)
    if dpi in RENDERED_DPIS:
        if differing:
            problems.append(f"{differing} pixels differ from make_skin's render at {scale_word(dpi)}x "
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


def trace_pixels(frame, view):
    """The pixels of the trace band in the trace's colours: what the trace
    and the axis drew (the glass under them is far darker)."""
    return is_trace_colour(frame[..., 0], frame[..., 1], frame[..., 2]) & view.band


def model_rows(pixels, dpi):
    """The model rows of the screen rows where pixels (a mask) holds any."""
    return {model_pixel(int(y), dpi) for y in np.flatnonzero(pixels.any(axis=1))}


def pen_widths_allowed(dpi):
    """Screen pixels across a line of the trace: about the scale, at least one."""
    scale = dpi / MODEL_DPI
    return range(max(1, int(np.floor(scale))), max(1, int(np.ceil(scale))) + 1)


def flat_trace_problems(frame, dpi):
    """What is wrong with the band as the flat trace before any Next!: the
    axis and the trace on the axis row's block (a pen's overhang into the
    rows beside it allowed), from the axis' first model column to its last,
    as wide as the pen, in more than one shade."""
    view = scale_view(dpi)
    drawn = trace_pixels(frame, view)
    problems = []
    if not drawn.any():
        return ["nothing is drawn in the trace band"]
    rows = model_rows(drawn, dpi)
    if not rows <= {AXIS_Y - 1, AXIS_Y, AXIS_Y + 1}:
        problems.append(f"the flat trace reaches model rows {min(rows)}..{max(rows)}, not only the axis {AXIS_Y}")
    columns = np.flatnonzero(drawn.any(axis=0))
    first, last = model_pixel(int(columns[0]), dpi), model_pixel(int(columns[-1]), dpi)
    if first not in (AXIS_X[0] - 1, AXIS_X[0]) or last not in (AXIS_X[1], AXIS_X[1] + 1):
        problems.append(f"the axis runs over model columns {first}..{last}, not {AXIS_X[0]}..{AXIS_X[1]}")
    middle = screen_centre((TRACE_X[0] + TRACE_X[1]) // 2, dpi)
    across = int(drawn[:, middle].sum())
    if across not in pen_widths_allowed(dpi):
        problems.append(f"the flat trace is {across} screen pixels across, not about {dpi / MODEL_DPI:g}")
    on_axis = frame[drawn]
    if len(np.unique(on_axis, axis=0)) < 2:
        problems.append("the flat trace is drawn in a single colour")
    return problems


def changed_trace_problems(frame, dpi):
    """What is wrong with the band as a generated sound's trace: it leaves
    the axis' rows."""
    drawn = trace_pixels(frame, scale_view(dpi))
    if not (model_rows(drawn, dpi) - {AXIS_Y - 1, AXIS_Y, AXIS_Y + 1}):
        return ["the trace does not leave the axis"]
    return []


def trace_points_missing(frame, file_values, dpi):
    """How many of the 439 inner points of the saved sound's trace have no
    trace-coloured pixel at the middle column of their model pixel's block,
    within their model row's block or the one above or below (the file's
    scale may move a point by one model pixel)."""
    drawn = trace_pixels(frame, scale_view(dpi))
    missing = 0
    for x, y in trace_points(file_values / FILE_SCALE)[1:440]:
        column = screen_centre(x, dpi)
        if not drawn[screen_edge(y - 1, dpi):screen_edge(y + 2, dpi), column].any():
            missing += 1
    return missing


def trace_stroke_faults(frame, file_values, dpi):
    """How many of the saved sound's 440 segments are not drawn as one
    stroke about one model pixel wide: some place along the straight line
    between the middles of its two points' blocks (every half screen pixel)
    has no trace-coloured pixel within one screen pixel, or the stroke
    across it at its middle (down a column for a segment no steeper than
    it is long, else along a row) is thinner than the least pen width. A
    segment whose point the file's scale may move by a model pixel is not
    judged."""
    on_band = trace_pixels(frame, scale_view(dpi))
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
    problems = []
    seen = frame[view.outside]
    through = np.zeros(len(seen), dtype=bool)
    for colour in behind:
        through |= (seen == colour).all(axis=1)
    if not through.all():
        problems.append(f"{int((~through).sum())} pixels outside the scaled outline show the window: "
                        + str(np.unique(seen[~through], axis=0)[:5].tolist()))
    shown = frame[view.inside]
    holes = np.zeros(len(shown), dtype=bool)
    for colour in behind:
        holes |= (shown == colour).all(axis=1)
    if holes.any():
        problems.append(f"{int(holes.sum())} pixels inside the scaled outline show what lies behind")
    return problems
