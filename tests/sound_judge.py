"""The one judge of a recorded play, for every test that records the sound.

A play passes when the recording holds all 44099 frames it sends,
unchanged, contiguous and in order. Two faults of the platform, not of the
program, are excused, each only with its proof; an excused play is neither
a pass nor a failure: it is not counted (report.not_counted), and every
script's summary lists it under its name:

RAN_DRY, "Wine's stream ran dry at the sound server": silence put in
    between the sound's values, nothing lost or changed, and for each run of
    it an underrun of Wine's stream that the sound server logged in the
    play's time (UNDERRUN_WINDOW_S), each underrun explaining one run.
    Wine's driver sends that silence after its stream ran dry, whatever the
    program does. Where the test can see them, a play in which the program
    itself restarted the stream is not excused.
LOST_ON_THE_WAY, "lost on the way to the device": one stretch of fewer than
    a quarter of the ring's frames missing, the rest unchanged, and the next
    sound starting just that much short of a whole number of quarters
    later. Wine's driver drops the oldest of its full store and the stream
    goes on; frames the program skipped would leave the quarters where they
    were (audio_recording.stream_lost).

A script that judged plays and heard none of them bit for bit fails at its
finish: such a run has shown nothing of the program's. For the whole
program, judge_play judges one play in a growing recording (the losses wait
on the rig for the next sound); the device test judges a whole recording
with check_recording and then ran_dry and lost_on_the_way."""
import shutil
import tempfile
from pathlib import Path

import numpy as np

from audio_recording import heard_from, missing_stretch, sent_matches_file, stream_lost, underruns_for
from facts import QUARTER_FRAMES, RATE, SOUNDED_FRAMES, WAV_SIZE
from report import at_finish, check, not_counted

RAN_DRY = "Wine's stream ran dry at the sound server"
LOST_ON_THE_WAY = "lost on the way to the device"

# An underrun explains silence in a play when the server logged it from the
# press to this long after it, and later by as much as the silence put in,
# which delays the sound's end: a press is heard within about 0.4 s
# (bench/README.md, "Sound from the first second"), the sound lasts a
# second, and the server holds 0.4 s of Wine's stream.
UNDERRUN_WINDOW_S = 2.0
LEADING_ZEROS = 200                     # a sound's first values may round to zero
ALIGNMENT_FRAMES = 500                  # frames that must agree to place a sound

_plays = {"heard bit for bit": 0, "not counted": 0, "failed": 0}


def _tally(outcome):
    _plays[outcome] += 1
    at_finish(some_play_heard_bit_for_bit)


def some_play_heard_bit_for_bit():
    """The closing check: plays were judged, and at least one was heard bit for bit."""
    print("plays judged: " + ", ".join(f"{n} {outcome}" for outcome, n in _plays.items()), flush=True)
    check(_plays["heard bit for bit"] > 0,
          f"no play was heard bit for bit: all {sum(_plays.values())} had silence put in, a stretch lost or a fault")


def heard_bit_for_bit():
    """A play that passed: counted for the closing check."""
    _tally("heard bit for bit")


def read_wav_samples(path):
    """The 44100 sample values of a file save... wrote."""
    data = Path(path).read_bytes()
    if len(data) != WAV_SIZE:
        raise ValueError(f"{path}: {len(data)} bytes, not {WAV_SIZE}")
    return np.frombuffer(data, dtype="<i2", offset=44).astype(np.int32)


def find_sound(recording, file_values):
    """The frame of the recording at which the sound of the file starts (its
    s[1]), or None: the recording is silent before a sound, so the sound
    starts at its first non-zero frame, or a few frames before it where the
    sound's first values round to zero. (Cross-correlation would not do: a
    sound cut short matches itself shifted by whole periods of its tone.)"""
    sounding = np.flatnonzero(recording)
    if not len(sounding):
        return None
    first = int(sounding[0])
    for start in range(max(0, first - LEADING_ZEROS), first + 1):
        n = min(ALIGNMENT_FRAMES, len(recording) - start, SOUNDED_FRAMES)
        if sent_matches_file(recording[start:start + n], file_values[1:1 + n]).all():
            return start
    return None


def heard_as(left, start, file_values):
    """How the sound of file_values, heard from recording frame start, came
    out: ("whole", None); ("silence put in", runs as heard_from gives them),
    nothing lost or changed; ("stretch missing", (frame, frames missing)),
    the rest unchanged; or ("wrong", None)."""
    heard = heard_from(left, start, file_values[1:], True, sent_matches_file)
    if heard:
        return ("silence put in", heard[1]) if heard[1] else ("whole", None)
    lost = missing_stretch(left, start, file_values[1:], sent_matches_file)
    return ("stretch missing", lost) if lost is not None else ("wrong", None)


def shows_lost_on_the_way(start, lost, next_start):
    """Whether the next sound, from recording frame next_start (None: no
    sound followed), shows that the stretch lost of a sound heard from
    frame start was lost on the way to the device."""
    return next_start is not None and stream_lost(start, lost[1], next_start)


# --- the two excuses ----------------------------------------------------------

def underrun_window(press_span, runs):
    """(begun, ended), Unix seconds: when an underrun the server logged
    explains runs of silence put in a play pressed in press_span (earliest,
    latest): from the press to UNDERRUN_WINDOW_S after it, later by the
    silence."""
    return press_span[0], press_span[1] + UNDERRUN_WINDOW_S + sum(frames for _, _, frames in runs) / RATE


def ran_dry(name, runs, press_span, underruns, used, restarts=0):
    """Whether the runs of silence put in a play (heard_from's runs; nothing
    lost) are RAN_DRY: each run has an underrun of its own in underruns (the
    rig's server_underruns, Unix seconds; used holds those given already)
    from the press to UNDERRUN_WINDOW_S after it, later by the silence, and
    the program made no stream restarts in the play. press_span: (earliest,
    latest) Unix seconds at which the press can have reached the program.
    Not counted when they are, a failure when not."""
    pressed_unix = press_span[0]
    matched = underruns_for(runs, underruns, *underrun_window(press_span, runs), used)
    silence = ", ".join(f"{frames} frames before frame {frame} of the sound (recording frame {at})"
                        for frame, at, frames in runs)
    said = "no underrun" if underruns is not None else "nothing readable (no server log)"
    if not check(matched is not None, f"{name}: silence put in, {silence}, nothing lost, but the sound server "
                                      f"logged {said} of Wine's stream in that play's time"):
        _tally("failed")
        return False
    if not check(restarts == 0, f"{name}: silence put in, {silence}, and the program restarted the stream "
                                f"while it played"):
        _tally("failed")
        return False
    at = ", ".join(f"{earliest - pressed_unix:.3f} s after the press, '{stream}'" for earliest, _, stream in matched)
    not_counted(RAN_DRY, f"{name}: underrun logged at {at}; silence put in, {silence}, nothing lost")
    _tally("not counted")
    return True


def lost_on_the_way(name, start, lost, next_start, restarts=0):
    """Whether a play heard from recording frame start with one stretch lost
    (missing_stretch's (frame, frames missing)) is LOST_ON_THE_WAY, shown by
    the next sound's start (recording frame, or None when none followed),
    with no stream restarts of the program's in the play. Not counted when
    it is, a failure when not."""
    frame, missing = lost
    what = f"{name}: {missing} frames missing from frame {frame} of the sound, the rest heard unchanged"
    if next_start is None:
        said = "no sound followed to show where they were lost"
    else:
        said = (f"the next sound starts {(next_start - start) % QUARTER_FRAMES} frames past a quarter of the ring "
                f"from where this one started, not {(-missing) % QUARTER_FRAMES} as after a loss on the way to the "
                f"device")
    if not (check(shows_lost_on_the_way(start, lost, next_start), f"{what}, but {said}")
            and check(restarts == 0, f"{what}, and the program restarted the stream while it played")):
        _tally("failed")
        return False
    not_counted(LOST_ON_THE_WAY, f"{what}; the next sound starts that much short of a whole number of quarters "
                                 f"later (Wine's driver drops the oldest of its full store)")
    _tally("not counted")
    return True


# --- one play of the whole program, in a growing recording -------------------

def judge_play(rig, left, right, file_values, lo, hi, name, press_span):
    """Finds the sound of the file in frames lo..hi of the recording and
    judges it: heard bit for bit, RAN_DRY, or with one stretch missing, left
    on the rig for the next sound to judge (rig.losses_to_judge). press_span
    as for ran_dry. Returns the frame range the sound takes, or None when
    it is not there."""
    check((left[lo:hi] == right[lo:hi]).all(), f"{name}: the two channels differ")
    offset = find_sound(left[lo:hi], file_values)
    if not check(offset is not None, f"{name}: the sound is not in the recording"):
        _tally("failed")
        return None
    start = lo + offset
    judge_losses(rig, start)
    kind, detail = heard_as(left, start, file_values)
    if kind == "whole":
        heard_bit_for_bit()
        return (start, start + SOUNDED_FRAMES)
    if kind == "silence put in":
        if not ran_dry(name, detail, press_span, rig.server_underruns(), rig.underruns_explained):
            keep_sound_failure(rig, left, file_values, start, name)
        return (start, start + SOUNDED_FRAMES + sum(frames for _, _, frames in detail))
    if kind == "stretch missing":
        loss_to_judge(rig, left, file_values, start, detail, name)
        return (start, start + SOUNDED_FRAMES - detail[1])
    sent = left[start:start + SOUNDED_FRAMES]
    if len(sent) == SOUNDED_FRAMES:
        bad = np.nonzero(~sent_matches_file(sent, file_values[1:]))[0]
        print(f"{name}: {len(bad)} frames differ, first at {bad[0]}: sent {sent[bad[0]]}, "
              f"file {file_values[1 + bad[0]]}", flush=True)
    check(False, f"{name}: the recording does not hold the saved sound's 44099 frames contiguously")
    _tally("failed")
    keep_sound_failure(rig, left, file_values, start, name)
    return (start, start + SOUNDED_FRAMES)


def loss_to_judge(rig, left, file_values, start, lost, name):
    """A play heard from recording frame start with one stretch of it
    missing and all the rest unchanged (lost as missing_stretch gives it):
    judged by where the next sound starts (judge_losses)."""
    frame, missing = lost
    print(f"{name}: {missing} frames missing from frame {frame} of the sound, the rest heard unchanged; "
          f"judged by where the next sound starts", flush=True)
    rig.losses_to_judge.append((name, start, lost, left, file_values))


def judge_losses(rig, next_start):
    """Judges the plays with a stretch missing that began before a sound
    heard from recording frame next_start (None: no sound followed)."""
    waiting = [loss for loss in rig.losses_to_judge if next_start is None or loss[1] < next_start]
    rig.losses_to_judge = [loss for loss in rig.losses_to_judge if loss not in waiting]
    for name, start, lost, left, file_values in waiting:
        if not lost_on_the_way(name, start, lost, next_start):
            keep_sound_failure(rig, left, file_values, start, name)


def keep_sound_failure(rig, left, file_values, start, name):
    """Keeps what a failed sound check saw, for a look afterwards: the
    recording's left channel, the file's values, where the sound began, and
    the sound server's log."""
    kept = Path(tempfile.mkdtemp(prefix="zinnetar-shell-sound-failure-"))
    np.savez(kept / "sound.npz", left=left, file_values=file_values, start=start)
    log = rig.tmp / "pulse.log"
    if log.exists():
        shutil.copy(log, kept)
    print(f"{name}: recording, file values and server log kept in {kept}", flush=True)
