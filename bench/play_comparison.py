"""The comparison of recorded plays with the sounds that were sent, for the
early-plays bench (bench/early_plays.py): where each sound is heard, whether
it came back whole, and, where it did not, what went wrong (frames lost,
silence inserted, or sound out of place with no shift after it, as a late
refill of the ring leaves). Pure: recordings and sounds in, verdicts out.

Through PulseAudio the null sink runs at the stream's 44100 Hz, so a play
must come back bit for bit (exact). Through PipeWire the stream is
resampled to 48000 Hz and the monitor back to 44100, so a play is compared
within a tolerance, block by block."""
import statistics
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from facts import RATE, RING_FRAMES  # noqa: E402
from sound_judge import heard_whole  # noqa: E402

# The comparison of a play, in blocks of BLOCK frames. Through PipeWire's two
# resamplers a clean play came back with its frames within 1.1-1.8 % (RMS of
# the difference over the sound's RMS) and a fractional delay steady to
# 0.003 frames from block to block; a frame lost or gained moves the delay
# by a whole frame, and silence or stale sound in a block costs far more
# than 5 % (1 ms of silence in a block: about 20 %).
BLOCK = 1024
MAX_LAG = 4
RESIDUAL_TOLERANCE = 0.05         # resampled: a block's RMS difference over the sound's RMS
DELAY_JUMP = 0.5                  # resampled: frames the delay may move within one play
QUIET_LEVEL = 64                  # resampled: the most a frame between plays may hold (exact: 0)
RINGING_FRAMES = 64               # resampled: a sound's edges ring this far into the silence
FAR_OFF = 0.1                     # resampled: a frame this far off (over the sound's RMS) is wrong


def locate(mono, values, at, exact):
    """The recording frame at which values[0] is heard, searching from at:
    the onset of the first sound after at, refined over less than half a
    period of the tone (a sine matches itself a whole period later)."""
    level = 0 if exact else QUIET_LEVEL * 4
    loud = np.flatnonzero(np.abs(mono[at:]) > level)
    lead = np.flatnonzero(np.abs(values) > level)
    if not loud.size or not lead.size:
        return None
    guess = at + int(loud[0]) - int(lead[0])
    n = 4096
    if exact and np.array_equal(mono[guess:guess + n], values[:n]):
        return guess
    best, best_err = None, None
    for c in range(max(0, guess - 150), guess + 151):
        seg = mono[c:c + n]
        if seg.size < n:
            break
        err = float(np.sum((seg - values[:n]) ** 2))
        if best_err is None or err < best_err:
            best, best_err = c, err
    return best


def silence_after(mono, at, exact, run=441):
    """The first frame from at on that begins run frames of silence (the
    pause after a play, wherever its glitches moved its end)."""
    level = 0 if exact else QUIET_LEVEL
    span = 10 * RATE
    while at < len(mono):
        loud = np.abs(mono[at:at + span + run]) > level
        if loud.size < run:
            return len(mono)
        sums = np.concatenate([[0], np.cumsum(loud, dtype=np.int64)])
        quiet = np.flatnonzero(sums[run:] - sums[:-run] == 0)
        if quiet.size:
            return at + int(quiet[0])
        at += span
    return len(mono)


def block_delays(mono, values, start):
    """For each block of the sound: (delay in frames of the recording against
    the sound, RMS difference at that delay over the sound's RMS)."""
    rms = float(np.sqrt(np.mean(values.astype(np.float64) ** 2))) or 1.0
    out = []
    for b in range(0, len(values) - BLOCK + 1, BLOCK):
        x = values[b:b + BLOCK].astype(np.float64)
        errs = []
        for lag in range(-MAX_LAG, MAX_LAG + 1):
            lo = start + b + lag
            seg = mono[lo:lo + BLOCK] if lo >= 0 else np.zeros(0)
            errs.append(float(np.sum((seg - x) ** 2)) if seg.size == BLOCK else np.inf)
        e = np.array(errs)
        k = int(np.argmin(e))
        d = float(k - MAX_LAG)
        if 0 < k < 2 * MAX_LAG and np.isfinite(e[k - 1] + e[k + 1]):
            curve = e[k - 1] - 2 * e[k] + e[k + 1]
            if curve > 0:
                d += 0.5 * (e[k - 1] - e[k + 1]) / curve
        out.append((d, float(np.sqrt(e[k] / BLOCK)) / rms))
    return out


def compare_play(mono, values, start, exact):
    """None for a clean play (exact: heard whole, as the tests' sound judge
    defines it, sound_judge.heard_whole; resampled: every block within the
    tolerance), else what went wrong: (the frame of the sound where it first
    went wrong, what followed)."""
    first_bad = None
    if exact:
        seg = mono[start:start + len(values)]
        if seg.size < len(values):
            return (int(seg.size), "the recording ends inside the sound")
        if heard_whole(mono, start, values) is not None:
            return None
        first_bad = int(np.flatnonzero(seg != values)[0])
        blocks = block_delays(mono, values, start)
    else:
        blocks = block_delays(mono, values, start)
        d0 = statistics.median(d for d, _ in blocks[:4])
        for i, (d, res) in enumerate(blocks):
            if res > RESIDUAL_TOLERANCE or abs(d - d0) > DELAY_JUMP:
                first_bad = i * BLOCK
                # Within the block: the first frame far off the sound.
                lag = int(round(d0))
                seg = mono[start + first_bad + lag:start + first_bad + lag + BLOCK]
                rms = float(np.sqrt(np.mean(values.astype(np.float64) ** 2)))
                off = np.flatnonzero(np.abs(seg - values[first_bad:first_bad + seg.size]) > FAR_OFF * rms)
                if off.size:
                    first_bad += int(off[0])
                break
    if first_bad is None:
        return None
    return (first_bad, classify(mono, values, start, first_bad, blocks, exact))


def best_lag(mono, values, start, frame, n=4096, reach=3000):
    """The delay in frames (fractional) at which values[frame:frame+n] best
    fits the recording, within reach frames. Bit-exact recordings fit at one
    delay only; a resampled one may fit a whole period of the tone off
    nearly as well, so there a shift is known for sure only below half a
    period (more than 150 frames)."""
    frame = max(0, min(frame, len(values) - n))
    x = values[frame:frame + n].astype(np.float64)
    lags = np.arange(-reach, reach + 1)
    errs = np.full(lags.size, np.inf)
    for i, lag in enumerate(lags):
        lo = start + frame + lag
        seg = mono[lo:lo + n] if lo >= 0 else np.zeros(0)
        if seg.size == n:
            errs[i] = float(np.sum((seg - x) ** 2))
    k = int(np.argmin(errs))
    d = float(lags[k])
    if 0 < k < lags.size - 1 and np.isfinite(errs[k - 1] + errs[k + 1]):
        curve = errs[k - 1] - 2 * errs[k] + errs[k + 1]
        if curve > 0:
            d += 0.5 * (errs[k - 1] - errs[k + 1]) / curve
    return d, errs[k] / n


def classify(mono, values, start, first_bad, blocks, exact):
    """Frames lost, frames gained (silence inserted), or sound out of place
    with no shift after it: the stale pass of the ring a late refill leaves."""
    before = statistics.median(d for d, _ in blocks[:max(1, first_bad // BLOCK)])
    at = start + first_bad
    quiet = np.abs(mono[at:at + RING_FRAMES]) <= (0 if exact else QUIET_LEVEL)
    silent = 0
    for lead in range(1 if exact else RINGING_FRAMES // 4 + 1):
        run = quiet[lead:]
        length = int(np.argmin(run)) if not run.all() else int(run.size)
        silent = max(silent, length + lead if length else 0)
    # The shift is measured on the sound after the fault, before its fade,
    # where it fits best (a stretch of wrong sound may last a while).
    fits = []
    for k in range(4):
        frame = first_bad + silent + 256 + k * BLOCK
        n = min(2048, len(values) - 100 - frame)
        if n >= 1024:
            if exact:
                fits.append(best_lag(mono, values, start, frame, n=n))
            else:
                # Resampled, a shift is told only within half a period of the
                # tone, around the silence found.
                d, e = best_lag(mono, values, start + silent, frame, n=n, reach=150)
                fits.append((d + silent, e))
    shift = min(fits, key=lambda f: f[1])[0] - before if fits else None
    what = f"{silent} frames of silence at sound frame {first_bad}" if silent >= 8 else f"sound frame {first_bad} wrong"
    stretch = mono[at:at + 256]
    stale = values[max(0, first_bad - RING_FRAMES):max(0, first_bad - RING_FRAMES) + 256]
    if first_bad >= RING_FRAMES and stale.size == stretch.size and silent < 8 and \
            float(np.sqrt(np.mean((stretch - stale) ** 2))) < 0.05 * (np.sqrt(np.mean(stale ** 2.0)) + 1):
        what = f"the ring's pass before at sound frame {first_bad}"
    if shift is None:
        return f"{what}; too near the end to measure a shift"
    if shift <= -DELAY_JUMP:
        return f"{what}; {-shift:.0f} frames lost"
    if shift >= DELAY_JUMP:
        return f"{what}; {shift:.0f} frames inserted"
    return f"{what}; no shift after it"


def analyse(mono, sounds, presses, clock, opened, exact):
    """plays: one record per play with its glitch (or None), its latency
    from press to first frame at the monitor, and the time of the fault in
    seconds after the output opened."""
    plays = []
    at = 0
    for n, values in enumerate(sounds):
        start = locate(mono, values, at, exact)
        record = {"n": n, "pressed_s": presses[n] - opened}
        if start is None:
            record.update(glitch="not heard", fault_s=None, latency_ms=None)
            plays.append(record)
            continue
        record["latency_ms"] = 1000.0 * (clock.time_of(start) - presses[n])
        fault = compare_play(mono, values, start, exact)
        end = start + len(values)
        nxt = locate(mono, sounds[n + 1], silence_after(mono, end, exact), exact) if n + 1 < len(sounds) else len(mono)
        if fault is None:
            margin = 0 if exact else RINGING_FRAMES
            between = mono[end + margin:(nxt if nxt is not None else len(mono)) - margin]
            loud = np.flatnonzero(np.abs(between) > (0 if exact else QUIET_LEVEL))
            if loud.size:
                fault = (len(values) + margin + int(loud[0]), f"{loud.size} frames of sound after the play")
        if fault is None:
            record.update(glitch=None, fault_s=None)
        else:
            record.update(glitch=fault[1], fault_s=clock.time_of(start + fault[0]) - opened)
        plays.append(record)
        at = silence_after(mono, start + len(values) // 2, exact)
    return plays


def judge_program_plays(mono, file_values, presses, clock, launched):
    """The real program's plays (early_plays.py --program), each against the
    saved file: the device is sent trunc(x * 32766) and the file holds
    trunc(x * 32765), so a frame is right when it is the file's value or one
    further from zero."""
    sent = np.where(file_values[1:] > 0, file_values[1:] + 1, np.where(file_values[1:] < 0, file_values[1:] - 1, 0))
    plays = []
    at = 0
    for n, pressed in enumerate(presses):
        start = locate(mono, file_values[1:], at, exact=True)
        record = {"n": n, "pressed_s": pressed - launched}
        if start is None:
            record.update(glitch="not heard", fault_s=None, latency_ms=None)
            plays.append(record)
            continue
        record["latency_ms"] = 1000.0 * (clock.time_of(start) - pressed)
        seg = mono[start:start + len(sent)]
        ok = seg.size == len(sent) and np.all((seg == sent) | (seg == file_values[1:]))
        if ok:
            record.update(glitch=None, fault_s=None)
        else:
            bad = int(np.flatnonzero((seg != sent[:seg.size]) & (seg != file_values[1:1 + seg.size]))[0]) \
                if seg.size else 0
            record.update(glitch=classify(mono, sent, start, bad, block_delays(mono, sent, start), True),
                          fault_s=clock.time_of(start + bad) - launched)
        plays.append(record)
        at = silence_after(mono, start + len(sent) // 2, exact=True)
    return plays


# The faults --check-comparison writes into a clean recording, each into its
# own play: (play, frame of the sound, kind, frames, the words its verdict
# must hold). "stale" puts back frames of the ring's pass before, as a late
# refill leaves them; a Wine drop loses frames, an underrun inserts silence.
CHECKED_FAULTS = [
    (2, 20000, "lose", 1, "; 1 frames lost"),
    (4, 30500, "lose", 5, "; 5 frames lost"),
    (6, 12000, "silence", 265, "265 frames of silence at sound frame 12000; 265 frames inserted"),
    (8, 25000, "stale", 900, "the ring's pass before at sound frame 25000; no shift"),
    (10, 9000, "silence", 44, "44 frames of silence at sound frame 9000; 44 frames inserted"),
]
CHECKED_PLAYS = 12


def find_plays(mono, sounds, exact):
    """Where each sound starts in a recording, one after another."""
    at = 0
    found = []
    for values in sounds:
        start = locate(mono, values, at, exact)
        found.append(start)
        if start is None:
            break
        at = silence_after(mono, start + len(values) // 2, exact)
    return found


def write_fault(mono, at, kind, count):
    """The recording with one fault written at frame at."""
    if kind == "lose":
        return np.concatenate([mono[:at], mono[at + count:]])
    if kind == "silence":
        return np.concatenate([mono[:at], np.zeros(count, dtype=mono.dtype), mono[at:]])
    if kind == "stale":
        edited = mono.copy()
        edited[at:at + count] = mono[at - RING_FRAMES:at - RING_FRAMES + count]
        return edited
    raise ValueError(f"no fault of the kind {kind!r}")


def faults_found(mono, sounds, presses, clock, opened, exact, faults=CHECKED_FAULTS):
    """Faults written into a clean recording of at least CHECKED_PLAYS + 1
    plays must each be found, in the play they were put in, and told apart.
    Returns the failures (none: every fault found and told apart)."""
    clean = analyse(mono, sounds[:CHECKED_PLAYS + 1], presses[:CHECKED_PLAYS + 1], clock, opened, exact)
    if len(clean) <= CHECKED_PLAYS or any(p["glitch"] for p in clean[:CHECKED_PLAYS]):
        return [f"the first {CHECKED_PLAYS} plays of this recording are not clean"]
    found = find_plays(mono, sounds[:CHECKED_PLAYS + 1], exact)
    if len(found) <= CHECKED_PLAYS or found[CHECKED_PLAYS] is None:
        return [f"this recording does not hold {CHECKED_PLAYS + 1} plays"]
    edited = mono[:found[CHECKED_PLAYS] - RINGING_FRAMES - 1]
    # From the last fault back, so the earlier plays' frames stay where they were found.
    for play, frame, kind, count, _ in sorted(faults, reverse=True):
        edited = write_fault(edited, found[play] + frame, kind, count)
    got = analyse(edited, sounds[:CHECKED_PLAYS], presses[:CHECKED_PLAYS], clock, opened, exact)
    failures = []
    for play, _, kind, count, words in faults:
        verdict = got[play]["glitch"] or "clean"
        if words not in verdict:
            failures.append(f"play {play} ({kind} {count}): {verdict}")
    faulty = {f[0] for f in faults}
    for p in got:
        if p["n"] not in faulty and p["glitch"]:
            failures.append(f"play {p['n']} has no fault but was found {p['glitch']}")
    return failures
