"""What only the benchmarks use of the rig: a busy machine, what Wine's
PulseAudio driver threw away of its stream, the underruns the sound
server logged, the wall-clock times of a timed recording's frames, and a
count of the glitches in a long run of plays, judged by the tests' own
sound judge (tests/sound_judge.py). The tests' rig (tests/rig.py) and
their readers of recordings (tests/audio_recording.py) are used as they are."""
import contextlib
import os
import re
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from audio_recording import describe_mismatch  # noqa: E402
from facts import RATE, STREAM_FRAME_BYTES  # noqa: E402
from recordings import logged_underruns  # noqa: E402
from sound_judge import heard_whole  # noqa: E402


@contextlib.contextmanager
def busy_machine(rig, per_core):
    """A busy machine while the with block runs: per_core busy processes on
    each core of this process's affinity, each pinned to its core, ended
    with the rig if the script dies."""
    loops = [rig._spawn([sys.executable, "-c", "while True: pass"],
                        preexec_fn=lambda c=core: os.sched_setaffinity(0, {c}))
             for core in sorted(os.sched_getaffinity(0)) for _ in range(per_core)]
    try:
        yield
    finally:
        for p in loops:
            rig._end(p)


def pulse_underruns(rig):
    """How many underruns of a stream the rig's PulseAudio logged (its log
    is at debug level from the start); None without its log (PipeWire)."""
    log = rig.tmp / "pulse.log"
    if not log.exists():
        return None
    return len(logged_underruns(log.read_text(errors="replace")))


def wine_drops(log, after_s):
    """What Wine's PulseAudio driver threw away of its stream, from its trace
    (WINEDEBUG=+timestamp,+tid,trace+pulse): (times, bytes), one entry for
    each time its store of data the server had not yet taken was full when
    more came in, after after_s (seconds of the monotonic clock, which
    Wine's timestamps count). Each write to the server logs "pulse_write
    held: H" with H the store after what was just added, and each chunk it
    sent; an H less than the last store plus what was added is data Wine
    dropped, the oldest first, and the sound skips that far."""
    lines = [line for line in log.splitlines() if ":trace:pulse:" in line]
    store = None
    times, dropped = [], []
    for i, line in enumerate(lines):
        stamp, thread = line.split(":")[:2]
        held = re.search(r"pulse_write held: (\d+), avail: \d+", line)
        if held:
            value = int(held.group(1))
            added = 0
            for later in lines[i + 1:i + 8]:
                released = re.search(r"pulse_release_render_buffer Released (\d+), held", later)
                if released and later.split(":")[1] == thread:
                    added = STREAM_FRAME_BYTES * int(released.group(1))
                    break
                if "pulse_write held" in later and later.split(":")[1] == thread:
                    break
            if store is not None and value < store + added and float(stamp) > after_s:
                times.append(float(stamp))
                dropped.append(store + added - value)
            store = value
            continue
        sent = re.search(r"writing (?:main|small) chunk of (\d+) bytes", line)
        if sent and store is not None:
            store -= int(sent.group(1))
    return times, dropped



class RecordingClock:
    """Wall-clock times of a recording's frames, from when its chunks
    arrived (Recording.arrivals: wall-clock time, frames so far): a frame
    cannot arrive before it reached the monitor, so near a frame the
    earliest (arrival - frames before it / RATE) over the chunks of the
    WINDOW_S seconds around it is when the recording's frame 0 would have
    reached the monitor at the pace of that stretch. Taken near each frame,
    not over the whole recording: when nothing plays, the null sink hands
    its monitor long blocks ahead of time, which would put every later
    frame too early."""
    WINDOW_S = 2.0

    def __init__(self, arrivals):
        a = np.asarray(arrivals, dtype=np.float64).reshape(-1, 2)
        self.frames = a[:, 1]
        self.origins = a[:, 0] - a[:, 1] / RATE

    def time_of(self, frame):
        near = np.abs(self.frames - frame) <= self.WINDOW_S * RATE
        origins = self.origins[near] if near.any() else self.origins
        return float(origins.min()) + frame / RATE


def _find(mono, values, at, window=64):
    """The first recording frame from at on where the sound's first window of
    frames, after its leading zeros, is heard; returns where the sound starts."""
    lead = np.flatnonzero(values)[0]
    key = values[lead:lead + window]
    for c in np.flatnonzero(mono[at:] == key[0]) + at:
        if c + len(key) <= len(mono) and np.array_equal(mono[c:c + len(key)], key):
            return c - lead
    return None


def count_glitches(mono, plays):
    """For a long run of plays (kind "play" only): each play found by its
    opening frames, then judged heard whole or not (sound_judge.heard_whole,
    bit for bit), and the stretch up to the next play checked for silence.
    Returns (glitches, details)."""
    glitches = []
    at = 0
    starts = []
    for n, (_, values) in enumerate(plays):
        start = _find(mono, values, at)
        if start is None:
            glitches.append((n, "opening not heard"))
            starts.append(None)
            continue
        starts.append(start)
        if heard_whole(mono, start, values) is None:
            glitches.append((n, describe_mismatch(mono, start, values)))
        at = start + 1
    for n, start in enumerate(starts):
        if start is None:
            continue
        end = start + len(plays[n][1])
        following = [s for s in starts[n + 1:] if s is not None]
        stop = following[0] if following else len(mono)
        noise = np.flatnonzero(mono[end:stop])
        if noise.size and (n, "sound after it") not in glitches:
            if not any(g[0] == n for g in glitches):
                glitches.append((n, f"{noise.size} frames of sound before the next play"))
    return len({g[0] for g in glitches}), sorted(glitches)
