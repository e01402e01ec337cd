"""Checking what the sound device played: the sounds the probe wrote,
converted to stream values the way the playback stream sends them, and a
recording of the sink (rig.read_recording) checked against them frame by
frame."""
import numpy as np

from rig import QUARTER_FRAMES, SAMPLE_COUNT, STREAM_SCALE


def sent_values(sound):
    """The 16-bit values a sound is sent as: s[1] .. s[44099], each times
    32766, truncated toward zero and clamped to +-32766."""
    v = np.trunc(sound[1:] * STREAM_SCALE)
    return np.clip(v, -STREAM_SCALE, STREAM_SCALE).astype(np.int16)


def read_sounds(path):
    data = np.fromfile(path, dtype="<f8")
    if data.size % SAMPLE_COUNT:
        raise ValueError(f"{path}: {data.size} doubles is not a whole number of sounds")
    return [sent_values(s) for s in data.reshape(-1, SAMPLE_COUNT)]


def channels_differ(left, right):
    """None when both channels carry the same values, else what differs."""
    differ = np.flatnonzero(left != right)
    return f"left and right differ first at frame {differ[0]} of {len(left)}" if differ.size else None


def _equal_at(mono, at, values):
    return at >= 0 and at + len(values) <= len(mono) and np.array_equal(mono[at:at + len(values)], values)


def _describe_mismatch(mono, at, values):
    end = min(len(mono), at + len(values))
    got = mono[at:end]
    if len(got) < len(values):
        return f"the recording ends {len(values) - len(got)} frames into the sound"
    bad = np.flatnonzero(got != values)
    i = bad[0]
    return (f"frame {i} of the sound (recording frame {at + i}) is {got[i]}, expected {values[i]}; "
            f"{bad.size} frames differ, the last at {bad[-1]}")


def check_recording(mono, plays):
    """plays: ("play", values) or ("replay", values) in the order played.
    A play must be heard whole and alone; a replay as a start of the sound,
    cut at a quarter boundary, followed by the whole sound. Everything else
    must be silence. Returns (found, problem): found lists (kind, first
    recording frame, frames heard before the restart or None) for the plays
    heard as they must be, problem says what was wrong first, or is None."""
    found = []
    at = 0
    for n, (kind, values) in enumerate(plays):
        nonzero = np.flatnonzero(mono[at:])
        if not nonzero.size:
            return found, f"play {n} ({kind}) was not heard: silence from recording frame {at} on"
        lead = np.flatnonzero(values)[0]  # the sound's own leading zeros
        start = at + nonzero[0] - lead
        if start < at:
            return found, f"play {n}: sound heard at recording frame {at + nonzero[0]} overlaps the one before"
        if kind == "play":
            if not _equal_at(mono, start, values):
                return found, f"play {n}: " + _describe_mismatch(mono, start, values)
            found.append((kind, start, None))
            at = start + len(values)
        else:
            cut = None
            for m in range(QUARTER_FRAMES, len(values), QUARTER_FRAMES):
                if _equal_at(mono, start, values[:m]) and _equal_at(mono, start + m, values):
                    cut = m
                    break
            if cut is None:
                return found, (f"play {n}: no start of the sound followed by the whole sound from its "
                               f"beginning at recording frame {start}; first sound: "
                               + _describe_mismatch(mono, start, values))
            found.append((kind, start, cut))
            at = start + cut + len(values)
    rest = np.flatnonzero(mono[at:])
    if rest.size:
        return found, f"sound after the last play at recording frame {at + rest[0]}"
    return found, None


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
    opening frames, then compared whole, and the stretch up to the next play
    checked for silence. Returns (glitches, details)."""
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
        if not _equal_at(mono, start, values):
            glitches.append((n, _describe_mismatch(mono, start, values)))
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
