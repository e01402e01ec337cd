#!/usr/bin/python3
"""Measures the whole program under Wine on the desktop the end-to-end tests
use (openbox on Xvfb, the PulseAudio null sink), through the same rig:

- CPU use of the program's process (and of the wineserver beside it) over
  30 s idle and over 30 s of playing, from /proc, in per cent of one core;
- time from start to the first frame on the screen, cold (the first Wine
  start of the run) and warm;
- time from a press on Next! to the new trace on the screen;
- resident memory after start.

    ZINNETAR_BIN=build/win32/bin /usr/bin/python3 bench/shell_figures.py

Screen times are taken by grabbing the screen back to back; each grab takes
several tens of milliseconds, which is the resolution of those figures."""
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from facts import CLOSE_MARK, NEXT_FACE, PLAY_FACE  # noqa: E402
from frame_judge import drawn, shows_changed_trace, shows_flat_trace  # noqa: E402
from report import report_figures  # noqa: E402
from rig import proc_stat, wait_for  # noqa: E402
from shell_rig import ShellRig, process_reading  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SPAN = 30.0


def cpu_seconds(pid):
    fields = proc_stat(pid)
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def wineserver_pid(rig):
    prefix = ("WINEPREFIX=" + rig.env["WINEPREFIX"]).encode() + b"\0"
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and b"wineserver" in (entry / "cmdline").read_bytes() and \
                    prefix in (entry / "environ").read_bytes():
                return int(entry.name)
        except OSError:
            continue
    return None


def cpu_over(rig, pids, span, action=None, every=None):
    """Per cent of one core each process used over span seconds, running
    action every so many seconds meanwhile."""
    before = [cpu_seconds(p) for p in pids]
    begun = time.monotonic()
    while time.monotonic() - begun < span:
        if action:
            action()
        time.sleep(every or span)
    wall = time.monotonic() - begun
    return [round(100 * (cpu_seconds(p) - b) / wall, 1) for p, b in zip(pids, before)]


def start_to_first_frame(rig):
    started = rig.start_program()
    wait_for(rig.window_pixels, 30, interval=0, accept=shows_flat_trace)
    return time.monotonic() - started


def main():
    results = {}
    grab_times = []
    with ShellRig(pulse=True) as rig:
        starts = [start_to_first_frame(rig)]
        for _ in range(4):
            rig.press(*CLOSE_MARK)
            rig.exit_code(5)
            starts.append(start_to_first_frame(rig))
        results["start to first frame, cold (s)"] = round(starts[0], 2)
        results["start to first frame, warm, median of 4 (s)"] = round(statistics.median(starts[1:]), 2)

        time.sleep(2)
        pid = rig.unix_pid()
        results["resident memory after start (KiB)"] = process_reading(pid)["rss"]

        server = wineserver_pid(rig)
        idle = cpu_over(rig, [pid, server], SPAN)
        results["CPU idle, program / wineserver (% of one core)"] = idle

        clicks = []
        for _ in range(10):
            before = drawn(rig.window_pixels())
            pressed = time.monotonic()
            rig.press(*NEXT_FACE)

            def new_trace():
                t = time.monotonic()
                p = rig.window_pixels()
                grab_times.append(time.monotonic() - t)
                return shows_changed_trace(p) and bool((drawn(p) != before).any())
            wait_for(new_trace, 5, interval=0)
            clicks.append(time.monotonic() - pressed)
            time.sleep(0.5)
        results["Next! press to new trace, median / max of 10 (ms)"] = [round(1000 * statistics.median(clicks)),
                                                                        round(1000 * max(clicks))]
        results["screen grab duration, median (ms)"] = round(1000 * statistics.median(grab_times))

        playing = cpu_over(rig, [pid, server], SPAN, action=lambda: rig.press(*PLAY_FACE), every=0.9)
        results["CPU playing, program / wineserver (% of one core)"] = playing
        rig.press(*CLOSE_MARK)
        rig.exit_code(5)

    report_figures(results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
