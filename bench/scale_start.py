#!/usr/bin/python3
"""Start to first frame at 192 DPI against 96 DPI, in one run: the real
program under Wine on the desktop the scale test uses (openbox on an Xvfb
screen large enough for the window at 3x), started ROUNDS times at each DPI
in turn after one start that warms Wine up, each time until its window
shows the skin with the flat trace at that DPI's size. A start at 192 reads
and inflates the 2x skin; one at 120 or 144 also shrinks it; one at 96 only
loads the 1x bitmap.

    ZINNETAR_BIN=build/win32/bin /usr/bin/python3 bench/scale_start.py [ROUNDS]

Screen times are taken by grabbing the screen back to back; each grab of
the 1600 x 1280 screen takes several tens of milliseconds, which is the
resolution of these figures, the same at every DPI."""
import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from facts import CLOSE_MARK, screen_edge  # noqa: E402
from report import stop  # noqa: E402
from rig import wait_for  # noqa: E402
from frame_judge import flat_trace_problems, scale_view  # noqa: E402
from shell_rig import ShellRig  # noqa: E402

BENCH_DPIS = (96, 120, 144, 192, 288)
SCREEN = (1600, 1280)
FIRST_FRAME_LIMIT = 30


def start_to_first_frame(rig, dpi):
    rig.set_dpi(dpi)
    view = scale_view(dpi)
    started = rig.start_program()
    frame = wait_for(rig.window_pixels, FIRST_FRAME_LIMIT, interval=0,
                     accept=lambda p: p.shape[:2] == (view.height, view.width) and not flat_trace_problems(p, dpi))
    took = time.monotonic() - started
    if frame is None:
        stop(f"bench: no first frame at {dpi} DPI within {FIRST_FRAME_LIMIT} s")
    rig.press(screen_edge(CLOSE_MARK[0], dpi), screen_edge(CLOSE_MARK[1], dpi))
    if rig.exit_code(10) is None:
        rig.end_program()
    return took


def main():
    parser = argparse.ArgumentParser(prog="bench/scale_start.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("rounds", type=int, nargs="?", default=5, help="starts at each DPI (default: 5)")
    rounds = parser.parse_args().rounds
    times = {dpi: [] for dpi in BENCH_DPIS}
    with ShellRig(screen=SCREEN) as rig:
        start_to_first_frame(rig, BENCH_DPIS[0])
        for _ in range(rounds):
            for dpi in BENCH_DPIS:
                times[dpi].append(start_to_first_frame(rig, dpi))
    model = statistics.median(times[96])
    print("| DPI | start to first frame, median | fastest | slowest | median vs 96 |")
    print("|---|---|---|---|---|")
    for dpi in BENCH_DPIS:
        median = statistics.median(times[dpi])
        print(f"| {dpi} | {median:.2f} s | {min(times[dpi]):.2f} s | {max(times[dpi]):.2f} s | {median / model:.2f} |")


if __name__ == "__main__":
    main()
