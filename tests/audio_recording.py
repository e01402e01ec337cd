"""The readers of what the sound device played, pure functions on arrays:
the sounds the probe wrote, converted to stream values the way the playback
stream sends them; a recording of the sink (rig.read_recording) checked
against them play by play (check_recording, built on sound_judge.py's
definitions of a play heard whole, with silence put in, or with a stretch
lost); and when a growing recording holds a whole play."""
import numpy as np

from facts import QUARTER_FRAMES, SAMPLE_COUNT, STREAM_SCALE
from sound_judge import heard_from, missing_stretch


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


def describe_mismatch(mono, at, values):
    """What first differs between the recording from frame at and the sound's values."""
    end = min(len(mono), at + len(values))
    got = mono[at:end]
    if len(got) < len(values):
        return f"the recording ends {len(values) - len(got)} frames into the sound"
    bad = np.flatnonzero(got != values)
    i = bad[0]
    return (f"frame {i} of the sound (recording frame {at + i}) is {got[i]}, expected {values[i]}; "
            f"{bad.size} frames differ, the last at {bad[-1]}")


def check_recording(mono, plays, silence_put_in=False, stretch_lost=False):
    """plays: ("play", values) or ("replay", values) in the order played.
    A play must be heard whole and alone; a replay as a start of the sound,
    cut at a quarter boundary, followed by the whole sound. Everything else
    must be silence. With silence_put_in, a play may also be heard with runs
    of silence between its values, nothing of it lost or changed; with
    stretch_lost, with one stretch of it missing as missing_stretch finds
    one, for the caller to judge by the next play (stream_lost). Returns
    (found, problem): found lists (kind, first recording frame, frames heard
    before the restart or None, runs of silence put in as heard_from gives
    them, the stretch missing or None) for the plays heard as they must be,
    problem says what was wrong first, or is None."""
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
            heard = heard_from(mono, start, values, silence_put_in)
            lost = missing_stretch(mono, start, values) if heard is None and stretch_lost else None
            if lost is not None:
                found.append((kind, start, None, [], lost))
                at = start + len(values) - lost[1]
                continue
            if heard is None:
                return found, f"play {n}: " + describe_mismatch(mono, start, values)
            found.append((kind, start, None, heard[1], None))
            at = heard[0]
        else:
            cut = None
            for m in range(QUARTER_FRAMES, len(values), QUARTER_FRAMES):
                first = heard_from(mono, start, values[:m], silence_put_in)
                whole = first and heard_from(mono, first[0], values, silence_put_in)
                if whole:
                    cut = m
                    break
            if cut is None:
                return found, (f"play {n}: no start of the sound followed by the whole sound from its "
                               f"beginning at recording frame {start}; first sound: "
                               + describe_mismatch(mono, start, values))
            found.append((kind, start, cut, first[1] + whole[1], None))
            at = whole[0]
    rest = np.flatnonzero(mono[at:])
    if rest.size:
        return found, f"sound after the last play at recording frame {at + rest[0]}"
    return found, None


def play_recorded(after, least_frames, sound_frames, tail_frames):
    """Whether a recording from a press on Play on (its left channel, after)
    holds the whole play: at least least_frames, and a sound begun in it
    followed to its sound_frames-th frame and tail_frames more. Silence
    alone is never the whole play: the sound may still be on its way."""
    sounding = np.flatnonzero(after)
    return bool(len(after) >= least_frames and len(sounding)
                and len(after) >= int(sounding[0]) + sound_frames + tail_frames)


def quiet_recorded(after, frames):
    """Whether a recording (its left channel from some frame on) ends with at
    least frames frames after its last sounding frame, or of silence alone."""
    sounding = np.flatnonzero(after)
    return len(after) - (int(sounding[-1]) + 1 if len(sounding) else 0) >= frames
