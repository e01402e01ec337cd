#!/usr/bin/python3
"""Photographs the display in a real window under Xvfb and checks the picture
against the skin bitmap: the skin exactly everywhere off the screen's trace
band, a green trace across the screen, and new shades from frame to frame.
The screenshot is kept for a person to look at (its path is printed)."""
import os
import sys
import time
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import AXIS_X, BIN, SKIN_HEIGHT, SKIN_PATH, TRACE_X, TRACE_Y, WINDOW_WIDTH, is_trace_colour  # noqa: E402
from report import check, finish, part  # noqa: E402
from rig import Rig, wait_for  # noqa: E402

TITLE = "Zinnetar display"
# Where the axis and a generated sound's trace may lie (inclusive).
BAND = (AXIS_X[0], TRACE_Y[0], AXIS_X[1], TRACE_Y[1])
# A few skin pixels the first look waits for: cabinet, screen, controls.
PROBES = [(10, 100), (150, 60), (340, 60), (350, 180), (348, 243), (5, 5), (395, 270)]
# Trace pixels that must change shade between two screenshots 0.3 s apart.
FEWEST_CHANGED = 100
SHOWN_PROBLEMS = 20


def in_band(x, y):
    return BAND[0] <= x <= BAND[2] and BAND[1] <= y <= BAND[3]


def trace_green(p):
    return bool(is_trace_colour(*p[:3]))


def grab(rig, path):
    rig.screenshot(path)
    return Image.open(path).convert("RGB")


def photograph(skin, kept):
    """Two screenshots of the display window, 0.3 s apart, once it shows the
    skin; None when it does not."""
    with Rig(display=True) as rig:
        shot_path = rig.tmp / "shot.png"
        rig.wine("display_show.exe")
        if not check(rig.find_window(TITLE, timeout=20), "the display window did not appear"):
            return None

        def skin_shown():
            shot = grab(rig, shot_path)
            return shot if all(shot.getpixel(p) == skin.getpixel(p) for p in PROBES) else None

        first = wait_for(skin_shown, 20, interval=0.2)
        if first is None:
            grab(rig, shot_path).save(kept)
            check(False, f"the skin did not show at the probes; screenshot in {kept}")
            return None
        first.save(kept)
        print(f"screenshot kept in {kept}")
        time.sleep(0.3)  # a few repaints later
        return first, grab(rig, shot_path)


def compare(skin, first, second):
    """What is wrong with the two screenshots, as a list of messages."""
    problems = []
    sp, fp, np_ = skin.load(), first.load(), second.load()
    off_band = 0
    changed = 0
    columns_with_trace = set()
    for y in range(SKIN_HEIGHT):
        for x in range(WINDOW_WIDTH):
            if not in_band(x, y):
                if fp[x, y] != sp[x, y]:
                    off_band += 1
                    if off_band <= 5:
                        problems.append(f"({x}, {y}) is {fp[x, y]}, the skin has {sp[x, y]}")
                continue
            for shot in (fp, np_):
                if shot[x, y] != sp[x, y] and not trace_green(shot[x, y]):
                    problems.append(f"({x}, {y}) in the trace band is {shot[x, y]}, neither skin nor trace green")
            if fp[x, y] != sp[x, y] and trace_green(fp[x, y]):
                columns_with_trace.add(x)
            if fp[x, y] != np_[x, y]:
                changed += 1
    if off_band:
        problems.append(f"{off_band} pixels off the trace band differ from the skin")
    # The trace's last point is left unset, as LineTo leaves its end point.
    missing = [x for x in range(TRACE_X[0], TRACE_X[1]) if x not in columns_with_trace]
    if missing:
        problems.append(f"no trace in columns {missing[:10]}...")
    if changed < FEWEST_CHANGED:
        problems.append(f"only {changed} trace pixels changed shade between two screenshots")
    return problems


def main():
    skin = Image.open(SKIN_PATH).convert("RGB")
    if not check(skin.size == (WINDOW_WIDTH, SKIN_HEIGHT), f"the skin is {skin.size}"):
        return finish()
    kept = Path(os.environ.get("ZINNETAR_SCREENSHOT", BIN.parent / "display_screenshot.png"))
    shots = None
    with part("the photograph"):
        shots = photograph(skin, kept)
    if shots:
        problems = compare(skin, *shots)
        for p in problems[:SHOWN_PROBLEMS]:
            check(False, p)
        if len(problems) > SHOWN_PROBLEMS:
            check(False, f"and {len(problems) - SHOWN_PROBLEMS} more pixels")
        if not problems:
            print("screenshot matches the skin and shows the trace")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
