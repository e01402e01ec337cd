"""The readers of what the sound device played, pure functions on arrays:
the sounds the probe wrote, converted to stream values the way the playback
stream sends them; a recording of the sink (rig.read_recording) checked
against them frame by frame; where silence was put in or a stretch lost;
and when a growing recording holds a whole play. What a test makes of
them is judged in sound_judge.py."""
import numpy as np

from facts import QUARTER_FRAMES, SAMPLE_COUNT, STREAM_SCALE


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


# Where a run of silence ends and the sound goes on is found by the values
# after it: this many of them must agree.
RESUMED_FRAMES = 64
# With a tolerance, zeros may pass for the sound's own values right after
# the place the silence was put in, so the run is first seen a few frames
# late, and the sound goes on up to that many frames after its first value
# heard again.
TOLERATED_ZEROS = 4


def _exactly(got, values):
    return got == values


def sent_matches_file(sent, file_values):
    """Elementwise: a value sent to the device, trunc(x * 32766), agrees
    with the value the file holds for the same sample, trunc(x * 32765)."""
    return (np.abs(sent - file_values) <= 1) & (sent * file_values >= 0)


def heard_from(mono, at, values, silence_put_in, agree=_exactly):
    """Where the sound heard from recording frame at on ends, when the
    recording holds every value of it in order (agree says elementwise
    whether a recorded value is the one expected); with silence_put_in, also
    when runs of zeros stand between its values and nothing of it is lost.
    Returns (end, runs), runs as (frame of the sound before which the run
    stands, recording frame, frames), or None."""
    runs = []
    done, here = 0, at
    while True:
        got = mono[here:here + len(values) - done]
        bad = np.flatnonzero(~agree(got, values[done:done + len(got)]))
        if not bad.size:
            return (here + len(got), runs) if len(got) == len(values) - done else None
        done, here = done + int(bad[0]), here + int(bad[0])
        # A run of zeros can only show where the sound goes on sounding.
        if not silence_put_in or mono[here] != 0:
            return None
        sounding = np.flatnonzero(mono[here:])
        if not sounding.size:
            return None
        ahead = values[done:done + RESUMED_FRAMES]
        first = int(sounding[0])
        goes_on = [z for z in range(first, first + TOLERATED_ZEROS + 1)
                   if agree(mono[here + z:here + z + len(ahead)], ahead).all()
                   and len(mono) - here - z >= len(ahead)]
        if not goes_on:
            return None
        runs.append((done, here, goes_on[0]))
        here += goes_on[0]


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


def underruns_for(runs, underruns, begun, ended, used):
    """For each run of silence put in a play (as heard_from gives them), an
    underrun the sound server logged (rig.server_underruns) between begun
    and ended, Unix seconds, that no other run was given (used holds their
    indexes, and gains these). The underruns in run order, or None when some
    run has none: then the silence is not the server's doing."""
    given = []
    for _ in runs:
        fits = [u for u, (earliest, latest, _) in enumerate(underruns or [])
                if u not in used and u not in given and latest >= begun and earliest <= ended]
        if not fits:
            return None
        given.append(fits[0])
    used.update(given)
    return [underruns[u] for u in given]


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


# Wine's PulseAudio driver throws away the oldest of what the sound server
# has not yet asked for when its store is full (bench/README.md, "A third
# look"): the stream goes on unchanged, only that much sooner. The program
# starts every sound at a quarter of its ring and the device plays the ring
# without a break, so a sound after such a loss starts a whole number of
# quarters later than one before it, less the frames lost in between; frames
# the program itself skipped leave the quarters where they were.

def missing_stretch(mono, at, values, agree=_exactly, stop=None):
    """When the recording from frame at holds the values in order but for
    one stretch of fewer than QUARTER_FRAMES of them missing, nothing changed
    or put in: (frame of the sound where the stretch begins, frames missing);
    else None. The sound is heard to its end, or, given stop, up to recording
    frame stop, where a sound cut short ended."""
    end = at + len(values) if stop is None else stop
    got = mono[at:end]
    bad = np.flatnonzero(~agree(got, values[:len(got)]))
    if not bad.size:
        return None
    frame = int(bad[0])
    here = at + frame
    for missing in range(1, QUARTER_FRAMES):
        ahead = values[frame + missing:frame + missing + RESUMED_FRAMES]
        if len(ahead) < RESUMED_FRAMES:
            return None
        if here + RESUMED_FRAMES > len(mono) or not agree(mono[here:here + RESUMED_FRAMES], ahead).all():
            continue
        # The sound goes on from here: all the rest of it must be heard, unchanged.
        heard_to = end - missing if stop is None else stop
        rest = values[frame + missing:frame + missing + heard_to - here]
        whole = heard_to <= len(mono) and len(rest) == heard_to - here
        return (frame, missing) if whole and agree(mono[here:heard_to], rest).all() else None
    return None


def stream_lost(start, missing, next_start):
    """Whether the next sound, heard from recording frame next_start on,
    shows that the stream lost the missing frames after a sound that began
    at recording frame start, rather than the program skipping them."""
    return missing % QUARTER_FRAMES != 0 and (next_start - start + missing) % QUARTER_FRAMES == 0
