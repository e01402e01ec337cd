"""How near Wine's PulseAudio driver comes to dropping sound, and how often
Wine's stream runs dry at the server, for settings of PULSE_LATENCY_MSEC, as
users run the program: the real zinnetar.exe under openbox, a save through
the dialog while each sound plays, and a recorder whose latency (the tests'
200 ms) leaves the sink at the latency Wine's stream asks for, as a sound
card would be with nothing else playing.

    taskset -c 0-2 /usr/bin/python3 bench/wine_stream_headroom.py --latency 400 [--plays 60] [--loaded]

Wine's driver keeps the data the server has not yet asked for in a store of
twice the 100 ms buffer Wine's waveOut gives it (35,280 bytes here) and
drops the oldest when more comes into a full store; the server asks for
data in chunks as large as the sink's latency. Read from Wine's trace
(WINEDEBUG=+timestamp,+tid,trace+pulse, see bench_rig.wine_drops): how
full the store came, the drops, and the sound server's underruns of Wine's
stream, after the first Play."""
import argparse
import re
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from bench_rig import busy_machine, wine_drops  # noqa: E402
from facts import BYTES_PER_MS, NEXT_FACE, PLAY_FACE, STREAM_FRAME_BYTES  # noqa: E402
from recordings import read_recording, recording_frames, wait_for_play  # noqa: E402
from shell_rig import ShellRig, wait_for_first_frame  # noqa: E402
from sound_judge import LOST_ON_THE_WAY, find_sound, heard_as, read_wav_samples, shows_lost_on_the_way  # noqa: E402

STORE_BYTES = 35280                 # Wine's store: twice its waveOut buffer of 100 ms
RELEASE_BYTES = 3528                # what Wine's waveOut adds to it at a time (20 ms)


def store_levels(log, after_s):
    """The store (bytes) at each of Wine's writes to the server after after_s."""
    levels = []
    for line in log.splitlines():
        m = re.search(r"^([\d.]+):\w+:trace:pulse:pulse_write held: (\d+), avail: \d+", line)
        if m and float(m.group(1)) > after_s:
            levels.append(int(m.group(2)))
    return np.asarray(levels)


def plays_heard(left, starts_from, file_values):
    """How each play came out, as the whole-program tests judge it
    (sound_judge): heard whole, one stretch missing with the next sound's
    start showing the stream lost it, one stretch missing without that, or
    otherwise (silence put in included: this bench's server log is not read)."""
    starts = [None if o is None else at + o for at, o in
              ((at, find_sound(left[at:], file_values)) for at in starts_from)]
    kinds = {"whole": 0, LOST_ON_THE_WAY: 0, "stretch missing, not on the way": 0, "other": 0}
    for n, start in enumerate(starts):
        kind, lost = ("wrong", None) if start is None else heard_as(left, start, file_values)
        following = [s for s in starts[n + 1:] if s is not None][:1]
        if kind == "whole":
            kinds["whole"] += 1
        elif kind == "stretch missing" and shows_lost_on_the_way(start, lost, (following or [None])[0]):
            kinds[LOST_ON_THE_WAY] += 1
        elif kind == "stretch missing":
            kinds["stretch missing, not on the way"] += 1
        else:
            kinds["other"] += 1
    return kinds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--latency", type=int, required=True)
    parser.add_argument("--plays", type=int, default=60)
    parser.add_argument("--loaded", action="store_true")
    args = parser.parse_args()
    rig = ShellRig()
    with rig:
        rig.env["PULSE_LATENCY_MSEC"] = str(args.latency)
        rig.env["WINEDEBUG"] = "+timestamp,+tid,trace+pulse"
        recording = rig.tmp / "sink.raw"
        recorder = rig.record(recording)
        with busy_machine(rig, 2 if args.loaded else 0), open(rig.tmp / "wine.log", "w") as wine_log:
            rig.start_program(stderr=wine_log)
            if wait_for_first_frame(rig) is None:
                raise SystemExit("the program showed no first frame")
            rig.press(*NEXT_FACE)
            time.sleep(0.5)
            first_press, first_press_wall = time.monotonic(), time.time()
            starts_from = []
            for n in range(args.plays):
                played_from = recording_frames(recording)
                starts_from.append(played_from)
                rig.press(*PLAY_FACE)
                rig.save_through_dialog(rig.tmp / f"during{n % 2}.wav")
                wait_for_play(recording, played_from)
        rig.stop_recording(recorder)
        log = (rig.tmp / "wine.log").read_text(errors="replace")
        times, dropped = wine_drops(log, first_press)
        levels = store_levels(log, first_press)
        underruns = [u for u in (rig.server_underruns() or []) if u[0] > first_press_wall]
        left, _ = read_recording(recording)
        kinds = plays_heard(left, starts_from, read_wav_samples(rig.tmp / "during0.wav"))
        ms = 1 / BYTES_PER_MS
        print(f"PULSE_LATENCY_MSEC={args.latency} {'loaded' if args.loaded else 'idle'}, {args.plays} plays, "
              f"{time.monotonic() - first_press:.0f} s: the store at its fullest {levels.max() * ms:.0f} ms of "
              f"{STORE_BYTES * ms:.0f}; writes that found it within one release of full "
              f"{int((levels > STORE_BYTES - RELEASE_BYTES).sum())} of {len(levels)}; drops {len(times)} "
              f"({sum(dropped) // STREAM_FRAME_BYTES} frames); server underruns of Wine's stream {len(underruns)}; "
              f"plays: " + ", ".join(f"{kind} {count}" for kind, count in kinds.items()), flush=True)


if __name__ == "__main__":
    main()
