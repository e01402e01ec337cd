"""Wine's stream alone: the test probe's plain looping buffer (no feeder, no
position polls, nothing of the program's ring) played into PulseAudio's null
sink and recorded, so that every frame lost or added by Wine's stream or the
sound server shows: the buffer counts 1 .. 8000 in both channels.

    taskset -c CORES /usr/bin/python3 bench/plain_loop.py [SECONDS] [RUNS] [PULSE_LATENCY_MSEC|default] [loaded]

Prints, per run, each fault with its time after the stream started, and the
server's own count of underruns of the stream (its debug log)."""
import os
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from bench_rig import RecordingClock, busy_machine, pulse_underruns  # noqa: E402
from facts import RATE, RING_FRAMES  # noqa: E402
from recordings import read_recording  # noqa: E402
from rig import Rig, windows_path  # noqa: E402

KEEP = os.environ.get("PLAIN_LOOP_KEEP")  # a folder for each run's Wine and server logs (WINEDEBUG as set outside)


def faults(mono):
    """(recording frame, what) for every break in the count after it began."""
    sounding = np.flatnonzero(mono)
    if not sounding.size:
        return [(0, "nothing recorded")], 0, 0
    first, last = int(sounding[0]), int(sounding[-1])
    x = mono[first:last + 1].astype(np.int64)
    expected_next = x[:-1] % RING_FRAMES + 1
    breaks = np.flatnonzero(x[1:] != expected_next)
    out = []
    i = 0
    while i < breaks.size:
        at = int(breaks[i]) + 1
        if x[at] == 0:
            zeros = int(np.argmax(x[at:] != 0))
            resumed = x[at + zeros]
            lost = int((resumed - x[at - 1] - 1) % RING_FRAMES)
            out.append((first + at, f"{zeros} frames of silence, then the count goes on {lost} frames later "
                                    f"({zeros - lost:+d} frames against the clock)"))
            skip_to = at + zeros
        else:
            lost = int((x[at] - x[at - 1] - 1) % RING_FRAMES)
            out.append((first + at, f"{lost} frames lost" if lost < RING_FRAMES // 2
                        else f"{RING_FRAMES - lost} frames repeated"))
            skip_to = at
        i = int(np.searchsorted(breaks, skip_to))
        if i < breaks.size and breaks[i] + 1 <= skip_to:
            i += 1
    return out, first, last


def one_run(seconds, latency, loaded):
    with Rig(display=False, pulse=True) as rig:
        rig.env.pop("PULSE_LATENCY_MSEC", None)
        if latency != "default":
            rig.env["PULSE_LATENCY_MSEC"] = latency
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture, timed=True)
        with busy_machine(rig, 2 if loaded else 0), open(rig.tmp / "wine.log", "w") as wine_log:
            code, stdout = rig.wine_output("audio_play_probe.exe", windows_path(rig.tmp), "1", "loop",
                                           str(seconds * 1000), timeout=seconds + 60, stderr=wine_log)
        if code is None:
            raise RuntimeError(f"the probe did not end within {seconds + 60} s")
        time.sleep(0.5)
        rig.stop_recording(recorder)
        line = [l for l in stdout.splitlines() if l.startswith("loop started_us")]
        started = int(line[0].split()[2]) / 1e6
        mono, _ = read_recording(capture)
        found, first, last = faults(mono)
        clock = RecordingClock(recorder.arrivals)
        # The wineserver writes the registry out a while after it changed,
        # and serves no one while it writes.
        prefix = Path(rig.env["WINEPREFIX"])
        saves = {name: (prefix / name).stat().st_mtime - started for name in ("system.reg", "user.reg", "userdef.reg")
                 if (prefix / name).exists() and (prefix / name).stat().st_mtime > started}
        if KEEP:
            Path(KEEP).mkdir(parents=True, exist_ok=True)
            for name in ("wine.log", "pulse.log"):
                (Path(KEEP) / f"{time.strftime('%H%M%S')}-{name}").write_bytes((rig.tmp / name).read_bytes())
            (Path(KEEP) / f"{time.strftime('%H%M%S')}-started.txt").write_text(f"{started} {clock.time_of(0)}\n")
        return [(clock.time_of(at) - started, what) for at, what in found], \
            clock.time_of(first) - started, (last - first) / RATE, pulse_underruns(rig), saves


def main():
    seconds = int(sys.argv[1]) if len(sys.argv) > 1 else 45
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    latency = sys.argv[3] if len(sys.argv) > 3 else "default"
    loaded = len(sys.argv) > 4 and sys.argv[4] == "loaded"
    for run in range(runs):
        found, first, length, underruns, saves = one_run(seconds, latency, loaded)
        print(f"run {run}: PULSE_LATENCY_MSEC {latency}, {'loaded' if loaded else 'idle'}: first frame at the monitor "
              f"{first * 1000:.0f} ms after waveOutWrite, {length:.1f} s counted, {len(found)} faults, "
              f"server underrun lines {underruns}", flush=True)
        for t, what in found:
            print(f"   {t:6.2f} s: {what}", flush=True)
        for name, t in saves.items():
            print(f"   {t:6.2f} s: the wineserver last wrote {name}", flush=True)


if __name__ == "__main__":
    main()
