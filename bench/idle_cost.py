#!/usr/bin/python3
"""What an idle Zinnetar costs, and how soon a Play after a rest is heard,
against another build of the program in the same run: the rig of the
whole-program tests (openbox on Xvfb, the PulseAudio null sink), each
program started in turn, BEFORE first, then the build's, then BEFORE and
the build's again, each through the same steps:

- CPU of the program's process (and of the wineserver beside it) over
  SPAN seconds with the window shown and nothing playing, from 3 s after
  the start on (the device rests after 2 s of silence);
- the same minimised (xdotool's windowminimize, as the taskbar does);
- the same while Play is pressed every 0.9 s;
- Play pressed after 4 s of silence, PLAYS times: from the press to the
  first frame of the sound at the sink's monitor (the recorder's own clock,
  bench_rig.RecordingClock), median.

    ZINNETAR_BIN=build/win32/bin /usr/bin/python3 bench/idle_cost.py BEFORE.exe

BEFORE.exe is the program to compare with, e.g. one built from the commit
before (git worktree add --detach DIR COMMIT; cmake --preset win32 and
cmake --build --preset win32 --target zinnetar there). The table gives each
figure for both programs and the ratio of the build's to BEFORE's."""
import statistics
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_rig import RecordingClock  # noqa: E402
from facts import CLOSE_MARK, NEXT_FACE, PLAY_FACE  # noqa: E402
from recordings import read_recording, recording_frames  # noqa: E402
from rig import BIN, wait_for  # noqa: E402
from shell_figures import cpu_over, wineserver_pid  # noqa: E402
from shell_rig import ShellRig, wait_for_first_frame  # noqa: E402

SPAN = 20.0
PLAYS = 6
SILENCE_BEFORE_PLAY_S = 4.0
ROUNDS = 2


def first_sound_after(recording, clock, frame):
    """The wall time the first frame of sound from frame on reached the monitor, or None."""
    left, _ = read_recording(recording)
    sound = np.flatnonzero(left[frame:])
    return clock.time_of(frame + int(sound[0])) if sound.size else None


def measure(exe):
    figures = {}
    with ShellRig(pulse=True) as rig:
        recording = rig.tmp / "sink.raw"
        recorder = rig.record(recording, timed=True)
        rig.start_program(exe=exe)
        if wait_for_first_frame(rig) is None:
            raise RuntimeError(f"{exe}: no first frame")
        rig.press(*NEXT_FACE)
        time.sleep(3)
        pid = rig.unix_pid()
        server = wineserver_pid(rig)
        figures["idle, shown"] = cpu_over(rig, [pid, server], SPAN)

        window = rig.window_id()
        # Asked again until it is: once in a while the first request is lost.
        def minimised():
            rig.xdotool("windowminimize", str(window))
            return wait_for(lambda: rig.probe().get("iconic") == 1, 2)
        if not wait_for(minimised, 20):
            raise RuntimeError(f"{exe}: the window did not minimise")
        time.sleep(1)
        figures["idle, minimised"] = cpu_over(rig, [pid, server], SPAN)
        rig.run(["wmctrl", "-i", "-a", hex(int(window))])
        wait_for(lambda: rig.viewable(window), 10)
        time.sleep(1)

        latencies = []
        for _ in range(PLAYS):
            time.sleep(SILENCE_BEFORE_PLAY_S)
            frame = recording_frames(recording)
            pressed = time.time()
            rig.press(*PLAY_FACE)
            time.sleep(1.6)
            heard = first_sound_after(recording, RecordingClock(recorder.arrivals), frame)
            if heard is not None:
                latencies.append(1000 * (heard - pressed))
        figures["Play after a rest to first sample (ms)"] = round(statistics.median(latencies)) if latencies else None

        figures["playing"] = cpu_over(rig, [pid, server], SPAN, action=lambda: rig.press(*PLAY_FACE), every=0.9)
        rig.press(*CLOSE_MARK)
        rig.exit_code(5)
        rig.stop_recording(recorder)
    return figures


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: idle_cost.py BEFORE.exe")
    before = Path(sys.argv[1]).resolve()
    build = (BIN / "zinnetar.exe").resolve()
    runs = {"before": [], "build": []}
    for _ in range(ROUNDS):
        runs["before"].append(measure(before))
        runs["build"].append(measure(build))
    print("| figure | before (per round) | this build (per round) | ratio, build / before (per round) |")
    print("|---|---|---|---|")
    for name in runs["before"][0]:
        b = [r[name] for r in runs["before"]]
        n = [r[name] for r in runs["build"]]
        if isinstance(b[0], list):  # program / wineserver, % of one core
            ratios = [f"{x[0] / y[0]:.2f}" if y[0] else "-" for x, y in zip(n, b)]
            show = [f"{x[0]} / {x[1]}" for x in b], [f"{x[0]} / {x[1]}" for x in n]
            print(f"| CPU {name}, program / wineserver (% of one core) | {'; '.join(show[0])} | {'; '.join(show[1])} "
                  f"| {'; '.join(ratios)} |")
        else:
            ratios = [f"{x / y:.2f}" if x and y else "-" for x, y in zip(n, b)]
            print(f"| {name} | {'; '.join(map(str, b))} | {'; '.join(map(str, n))} | {'; '.join(ratios)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
