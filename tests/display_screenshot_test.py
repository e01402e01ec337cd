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

from rig import BIN, SOURCE, Rig, wait_until

TITLE = "Zinnetar display"
SKIN = SOURCE / "resources" / "skin.bmp"
SKIN_W, SKIN_H = 400, 273
# Where the axis and a generated sound's trace may lie (inclusive); the trace
# of a sound stays within y 109..160 and the axis runs along y 135.
BAND = (39, 109, 273, 160)
# A few skin pixels the first look waits for: cabinet, screen, controls.
PROBES = [(10, 100), (150, 60), (340, 60), (350, 180), (348, 243), (5, 5), (395, 270)]


def in_band(x, y):
    return BAND[0] <= x <= BAND[2] and BAND[1] <= y <= BAND[3]


def trace_green(p):
    r, g, b = p[:3]
    return r <= 10 and 50 <= g <= 106 and b <= 30


def grab(rig, path):
    rig.screenshot(path)
    return Image.open(path).convert("RGB")


def main():
    skin = Image.open(SKIN).convert("RGB")
    assert skin.size == (SKIN_W, SKIN_H), skin.size
    kept = Path(os.environ.get("ZINNETAR_SCREENSHOT", BIN.parent / "display_screenshot.png"))
    failures = []

    with Rig(display=True) as rig:
        shot_path = rig.tmp / "shot.png"
        rig.wine("display_show.exe")
        if not rig.find_window(TITLE, timeout=20):
            print("the display window did not appear")
            return 1

        def skin_shown():
            shot = grab(rig, shot_path)
            return shot if all(shot.getpixel(p) == skin.getpixel(p) for p in PROBES) else None

        first = wait_until(skin_shown, 20, interval=0.2)
        if first is None:
            first = grab(rig, shot_path)
            first.save(kept)
            print(f"the skin did not show at the probes; screenshot in {kept}")
            return 1
        first.save(kept)
        print(f"screenshot kept in {kept}")
        time.sleep(0.3)  # a few repaints later
        second = grab(rig, shot_path)

    sp, fp, np_ = skin.load(), first.load(), second.load()
    off_band = 0
    changed = 0
    columns_with_trace = set()
    for y in range(SKIN_H):
        for x in range(SKIN_W):
            if not in_band(x, y):
                if fp[x, y] != sp[x, y]:
                    off_band += 1
                    if off_band <= 5:
                        failures.append(f"({x}, {y}) is {fp[x, y]}, the skin has {sp[x, y]}")
                continue
            for shot in (fp, np_):
                if shot[x, y] != sp[x, y] and not trace_green(shot[x, y]):
                    failures.append(f"({x}, {y}) in the trace band is {shot[x, y]}, neither skin nor trace green")
            if fp[x, y] != sp[x, y] and trace_green(fp[x, y]):
                columns_with_trace.add(x)
            if fp[x, y] != np_[x, y]:
                changed += 1
    if off_band:
        failures.append(f"{off_band} pixels off the trace band differ from the skin")
    missing = [x for x in range(43, 263) if x not in columns_with_trace]
    if missing:
        failures.append(f"no trace in columns {missing[:10]}...")
    if changed < 100:
        failures.append(f"only {changed} trace pixels changed shade between two screenshots")

    for f in failures[:20]:
        print(f)
    print(f"{len(failures)} failed" if failures else "screenshot matches the skin and shows the trace")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
