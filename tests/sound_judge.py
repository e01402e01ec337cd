"""The one judge of a recorded play, for every test and benchmark that
records the sound, and the one definition of what a play heard is: heard
whole, with silence put in, with a stretch lost, cut short in time (the
section "what a play heard is").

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
    were (stream_lost).

SPOILED_BY_WINE, "spoiled by Wine": a reading Wine, not the program,
    spoiled (the screen reader's and the system libraries' tests name what).

Each rig owns one Judge (rig.judge), which holds all the judging of the
plays under it: the tally of its plays, the server underruns given to runs
of silence already, the plays with a stretch missing that wait for the
next sound, and the keeper of a failure's evidence. A script that judged
plays and heard none of them bit for bit fails at its finish: such a run
has shown nothing of the program's. For the whole program, judge_play
judges one play in a growing recording and judge_cut_play one that Next!
cut short (the losses wait on the judge for the next sound); the device
test judges a whole recording with check_recording and then the judge's
ran_dry and lost_on_the_way. When the rig closes, its judge fails a loss
no sound followed."""
import shutil
from pathlib import Path

import numpy as np

from facts import QUARTER_FRAMES, RATE, SOUNDED_FRAMES, WAV_SIZE
from report import at_finish, check, failures, keep_folder, not_counted

RAN_DRY = "Wine's stream ran dry at the sound server"
LOST_ON_THE_WAY = "lost on the way to the device"
SPOILED_BY_WINE = "spoiled by Wine"

# An underrun explains silence in a play when the server logged it from the
# press to this long after it, and later by as much as the silence put in,
# which delays the sound's end: a press is heard within about 0.4 s
# (bench/README.md, "Sound from the first second"), the sound lasts a
# second, and the server holds 0.4 s of Wine's stream.
UNDERRUN_WINDOW_S = 2.0
LEADING_ZEROS = 200                     # a sound's first values may round to zero
ALIGNMENT_FRAMES = 500                  # frames that must agree to place a sound
# A sound Next! cut short ends at least this far before the sound's own
# last sounding frame: its last values fade to zero, and Next! stops it at
# a quarter's end, far before them.
CUT_MARGIN_FRAMES = 64

OUTCOMES = ("heard bit for bit", "not counted", "failed")
_judges = []                            # every Judge of the script, for the closing check


def some_play_heard_bit_for_bit():
    """The closing check: plays were judged, and at least one was heard bit
    for bit, over all the script's judges."""
    plays = {outcome: sum(j.plays[outcome] for j in _judges) for outcome in OUTCOMES}
    print("plays judged: " + ", ".join(f"{n} {outcome}" for outcome, n in plays.items()), flush=True)
    check(plays["heard bit for bit"] > 0,
          f"no play was heard bit for bit: all {sum(plays.values())} had silence put in, a stretch lost or a fault")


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
    if heard_whole(left, start, file_values[1:], sent_matches_file) is not None:
        return ("whole", None)
    dry = ran_dry_shape(left, start, file_values[1:], sent_matches_file)
    if dry:
        return ("silence put in", dry[1])
    lost = missing_stretch(left, start, file_values[1:], sent_matches_file)
    return ("stretch missing", lost) if lost is not None else ("wrong", None)


def shows_lost_on_the_way(start, lost, next_start):
    """Whether the next sound, from recording frame next_start (None: no
    sound followed), shows that the stretch lost of a sound heard from
    frame start was lost on the way to the device."""
    return next_start is not None and stream_lost(start, lost[1], next_start)


# --- what a play heard is: each defined here, once ------------------------------
# heard whole (heard_whole), with silence put in and nothing lost (the shape
# of RAN_DRY: ran_dry_shape), with one stretch lost (missing_stretch; lost on
# the way when the next sound shows it: shows_lost_on_the_way), and cut
# short in time (cut_short_in_time). audio_recording.check_recording, the
# bench's count_glitches and compare_play are built on them.

def exactly(got, values):
    """Elementwise: a recorded value is the value sent."""
    return got == values


def sent_matches_file(sent, file_values):
    """Elementwise: a value sent to the device, trunc(x * 32766), agrees
    with the value the file holds for the same sample, trunc(x * 32765)."""
    return (np.abs(sent - file_values) <= 1) & (sent * file_values >= 0)


# Where a run of silence ends and the sound goes on is found by the values
# after it: this many of them must agree.
RESUMED_FRAMES = 64
# With a tolerance, zeros may pass for the sound's own values right after
# the place the silence was put in, so the run is first seen a few frames
# late, and the sound goes on up to that many frames after its first value
# heard again.
TOLERATED_ZEROS = 4


def heard_from(mono, at, values, silence_put_in, agree=exactly):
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


# Wine's PulseAudio driver throws away the oldest of what the sound server
# has not yet asked for when its store is full (bench/README.md, "A third
# look"): the stream goes on unchanged, only that much sooner. The program
# starts every sound at a quarter of its ring and the device plays the ring
# without a break, so a sound after such a loss starts a whole number of
# quarters later than one before it, less the frames lost in between; frames
# the program itself skipped leave the quarters where they were.

def missing_stretch(mono, at, values, agree=exactly, stop=None):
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


def heard_whole(mono, at, values, agree=exactly):
    """HEARD WHOLE: the recording from frame at holds every one of values,
    unchanged, contiguous and in order (agree says elementwise whether a
    recorded value is the one expected). The frame after the last, or None."""
    heard = heard_from(mono, at, values, False, agree) if at >= 0 else None
    return heard[0] if heard else None


def ran_dry_shape(mono, at, values, agree=exactly):
    """The sound as RAN_DRY leaves it: runs of zeros put in between its
    values, nothing of it lost or changed; (end, runs) as heard_from gives
    them, or None (also for a sound heard whole). The excuse wants an
    underrun the server logged for each run as well (Judge.ran_dry)."""
    heard = heard_from(mono, at, values, True, agree) if at >= 0 else None
    return heard if heard and heard[1] else None


def cut_short_in_time(file_values, sounded, length, allowed_frames):
    """CUT SHORT IN TIME, for a sound of file_values that Next! stopped:
    (cut short, in time). Cut short: the frames it sounded (lost ones
    counted) end at least CUT_MARGIN_FRAMES before its own last sounding
    frame. In time: no more than allowed_frames of it were heard."""
    cut_short = sounded < int(np.flatnonzero(file_values[1:])[-1]) + 1 - CUT_MARGIN_FRAMES
    return cut_short, length <= allowed_frames


# --- the two excuses ----------------------------------------------------------

def underrun_window(press_span, runs):
    """(begun, ended), Unix seconds: when an underrun the server logged
    explains runs of silence put in a play pressed in press_span (earliest,
    latest): from the press to UNDERRUN_WINDOW_S after it, later by the
    silence."""
    return press_span[0], press_span[1] + UNDERRUN_WINDOW_S + sum(frames for _, _, frames in runs) / RATE





class Judge:
    """The judge of the plays recorded under one rig, which creates it
    (rig.judge) and closes it: the tally of its plays (plays), the server
    underruns that explained a run of silence already, each explaining one
    (underruns_explained), the plays heard with a stretch missing that the
    next sound judges (losses_to_judge), and the keeper of what a failed
    play left (keep_sound_failure)."""

    def __init__(self, rig):
        self.rig = rig
        self.plays = dict.fromkeys(OUTCOMES, 0)
        self.underruns_explained = set()
        self.losses_to_judge = []
        _judges.append(self)

    def _tally(self, outcome):
        self.plays[outcome] += 1
        at_finish(some_play_heard_bit_for_bit)

    def heard_bit_for_bit(self):
        """A play that passed: counted for the closing check."""
        self._tally("heard bit for bit")

    # --- the two excuses -------------------------------------------------

    def ran_dry(self, name, runs, press_span, underruns, restarts=0):
        """Whether the runs of silence put in a play (heard_from's runs;
        nothing lost) are RAN_DRY: each run has an underrun of its own in
        underruns (the rig's server_underruns, Unix seconds; one given to a
        run before, in underruns_explained, is not given again) from the
        press to UNDERRUN_WINDOW_S after it, later by the silence, and the
        program made no stream restarts in the play. press_span: (earliest,
        latest) Unix seconds at which the press can have reached the
        program. Not counted when they are, a failure when not."""
        pressed_unix = press_span[0]
        matched = underruns_for(runs, underruns, *underrun_window(press_span, runs), self.underruns_explained)
        silence = ", ".join(f"{frames} frames before frame {frame} of the sound (recording frame {at})"
                            for frame, at, frames in runs)
        said = "no underrun" if underruns is not None else "nothing readable (no server log)"
        if not check(matched is not None, f"{name}: silence put in, {silence}, nothing lost, but the sound server "
                                          f"logged {said} of Wine's stream in that play's time"):
            self._tally("failed")
            return False
        if not check(restarts == 0, f"{name}: silence put in, {silence}, and the program restarted the stream "
                                    f"while it played"):
            self._tally("failed")
            return False
        at = ", ".join(f"{earliest - pressed_unix:.3f} s after the press, '{stream}'"
                       for earliest, _, stream in matched)
        not_counted(RAN_DRY, f"{name}: underrun logged at {at}; silence put in, {silence}, nothing lost")
        self._tally("not counted")
        return True

    def lost_on_the_way(self, name, start, lost, next_start, restarts=0):
        """Whether a play heard from recording frame start with one stretch
        lost (missing_stretch's (frame, frames missing)) is LOST_ON_THE_WAY,
        shown by the next sound's start (recording frame, or None when none
        followed), with no stream restarts of the program's in the play. Not
        counted when it is, a failure when not."""
        frame, missing = lost
        what = f"{name}: {missing} frames missing from frame {frame} of the sound, the rest heard unchanged"
        if next_start is None:
            said = "no sound followed to show where they were lost"
        else:
            said = (f"the next sound starts {(next_start - start) % QUARTER_FRAMES} frames past a quarter of the "
                    f"ring from where this one started, not {(-missing) % QUARTER_FRAMES} as after a loss on the "
                    f"way to the device")
        if not (check(shows_lost_on_the_way(start, lost, next_start), f"{what}, but {said}")
                and check(restarts == 0, f"{what}, and the program restarted the stream while it played")):
            self._tally("failed")
            return False
        not_counted(LOST_ON_THE_WAY, f"{what}; the next sound starts that much short of a whole number of "
                                     f"quarters later (Wine's driver drops the oldest of its full store)")
        self._tally("not counted")
        return True

    # --- one play of the whole program, in a growing recording -------------

    def judge_play(self, left, right, file_values, lo, hi, name, press_span, recording=None):
        """Finds the sound of the file in frames lo..hi of the recording (at
        the path recording, kept if the play fails) and judges it: heard bit
        for bit, RAN_DRY, or with one stretch missing, left for the next
        sound to judge (losses_to_judge). press_span as for ran_dry. Returns
        the frame range the sound takes, or None when it is not there."""
        check((left[lo:hi] == right[lo:hi]).all(), f"{name}: the two channels differ")
        offset = find_sound(left[lo:hi], file_values)
        searched = {"press (Unix s)": press_span, "recording frames searched": (lo, hi)}
        if not check(offset is not None, f"{name}: the sound is not in the recording"):
            self._tally("failed")
            self.keep_sound_failure(name, [recording], left, file_values, lo, figures=searched)
            return None
        start = lo + offset
        self.judge_losses(start)
        kind, detail = heard_as(left, start, file_values)
        if kind == "whole":
            self.heard_bit_for_bit()
            return (start, start + SOUNDED_FRAMES)
        if kind == "silence put in":
            underruns = self.rig.server_underruns()
            if not self.ran_dry(name, detail, press_span, underruns):
                self.keep_sound_failure(name, [recording], left, file_values, start, figures={
                    **searched, "silence put in (frame of the sound, recording frame, frames)": detail,
                    "underruns logged (earliest, latest Unix s, stream)": underruns,
                    "an underrun explains it from, to (Unix s)": underrun_window(press_span, detail)})
            return (start, start + SOUNDED_FRAMES + sum(frames for _, _, frames in detail))
        if kind == "stretch missing":
            self.loss_to_judge(left, file_values, start, detail, name, recording)
            return (start, start + SOUNDED_FRAMES - detail[1])
        sent = left[start:start + SOUNDED_FRAMES]
        if len(sent) == SOUNDED_FRAMES:
            bad = np.nonzero(~sent_matches_file(sent, file_values[1:]))[0]
            print(f"{name}: {len(bad)} frames differ, first at {bad[0]}: sent {sent[bad[0]]}, "
                  f"file {file_values[1 + bad[0]]}", flush=True)
        check(False, f"{name}: the recording does not hold the saved sound's 44099 frames contiguously")
        self._tally("failed")
        self.keep_sound_failure(name, [recording], left, file_values, start, figures={**searched, "sound at": start})
        return (start, start + SOUNDED_FRAMES)

    def judge_cut_play(self, left, right, file_values, lo, name, press_span, allowed_frames, recording=None,
                       whole_name=None):
        """Judges the sound of file_values heard from recording frame lo on,
        a Play that Next! was meant to cut short, allowed_frames being as
        many as the program may have let play before its stop took effect.
        Returns (kind, frame range of the sound, frames heard): "nothing"
        (no sound at all after lo; range None); "cut": heard shorter than
        itself, then it must be the sound's start to where it ended (a
        stretch of it missing is left for the next sound to judge, as in
        judge_play), within allowed_frames; "whole": the whole sound played
        before the stop could have come, judged as any other play (as
        whole_name, by default name; then Next! came too late to show a
        cut). None when the sound heard is not the file's."""
        cut = left[lo:]
        sounding = np.flatnonzero(cut)
        if not len(sounding):
            return "nothing", None, 0
        start = find_sound(cut, file_values)
        if not check(start is not None, f"{name}: the sound heard is not the saved sound"):
            self._tally("failed")
            self.keep_sound_failure(name, [recording], left, file_values, lo)
            return None
        self.judge_losses(lo + start)
        end = int(sounding[-1]) + 1
        length = end - start
        span = (lo + start, lo + end)
        played = min(length, SOUNDED_FRAMES)
        agree = sent_matches_file(cut[start:start + played], file_values[1:1 + played])
        lost = None if agree.all() else missing_stretch(left, lo + start, file_values[1:], sent_matches_file,
                                                        stop=lo + end)
        # A sound heard shorter than itself was cut, however late a busy
        # machine let the test see what stopped it.
        sounded = length + (lost[1] if lost else 0)
        cut_short, in_time = cut_short_in_time(file_values, sounded, length, allowed_frames)
        if not (allowed_frames < SOUNDED_FRAMES or cut_short):
            # The whole sound may have played before the stop: a play like
            # any other, judged as one.
            self.judge_play(left, right, file_values, lo, len(left), whole_name or name, press_span, recording)
            return "whole", span, length
        if not agree.all():
            print(f"{name}: {played} frames heard, the first {np.argmin(agree)} agree with the file", flush=True)
        if lost is not None:
            self.loss_to_judge(left, file_values, lo + start, lost, name, recording)
        fine = check(agree.all() or lost is not None, f"{name}: what was heard is not the start of the sound")
        fine &= check(in_time, f"{name}: the sound went on after the stop: {length / RATE:.3f} s of "
                                                f"it played, {allowed_frames / RATE:.3f} s allowed")
        fine &= check(cut_short, f"{name}: the sound was not cut short")
        if not fine:
            self._tally("failed")
            self.keep_sound_failure(name, [recording], left, file_values, lo + start,
                                    figures={"press (Unix s)": press_span, "sound at (recording frame)": lo + start,
                                             "frames heard": length, "frames allowed": int(allowed_frames),
                                             "frames missing": lost[1] if lost else 0,
                                             "cut short": cut_short})
        return "cut", span, length

    def loss_to_judge(self, left, file_values, start, lost, name, recording=None):
        """A play heard from recording frame start with one stretch of it
        missing and all the rest unchanged (lost as missing_stretch gives it):
        judged by where the next sound starts (judge_losses)."""
        frame, missing = lost
        print(f"{name}: {missing} frames missing from frame {frame} of the sound, the rest heard unchanged; "
              f"judged by where the next sound starts", flush=True)
        self.losses_to_judge.append((name, start, lost, left, file_values, recording))

    def judge_losses(self, next_start):
        """Judges the plays with a stretch missing that began before a sound
        heard from recording frame next_start (None: no sound followed)."""
        waiting = [loss for loss in self.losses_to_judge if next_start is None or loss[1] < next_start]
        self.losses_to_judge = [loss for loss in self.losses_to_judge if loss not in waiting]
        for name, start, lost, left, file_values, recording in waiting:
            if not self.lost_on_the_way(name, start, lost, next_start):
                self.keep_sound_failure(name, [recording], left, file_values, start, figures={
                    "sound at": start, "stretch missing (frame of the sound, frames)": lost,
                    "next sound at": next_start})

    def close(self):
        """The rig is closing: a play with a stretch missing that no sound
        followed fails, as nothing showed where its frames were lost."""
        self.judge_losses(None)

    # --- the evidence of a failure -----------------------------------------

    def keep_sound_failure(self, name, recordings=(), left=None, file_values=None, start=None, sounds=(),
                           texts=None, figures=None):
        """Keeps what a failed sound check judged in a folder of its own in
        the run's evidence folder (report.keep_folder), and says where: the
        recordings (raw files, as they stand), the recording's left channel
        with the file's values and where the sound began (sound.npz), the
        sounds played (files), texts (name: text), the figures it judged by
        and the failures said of name (judged.txt), and what the rig logged:
        each sound server's log, Wine's output of each start (rig.logs).
        Without a run folder nothing is kept, and that is said."""
        kept = keep_folder(name)
        if kept is None:
            print(f"{name}: nothing kept, the script has no run folder", flush=True)
            return None
        for path in [*recordings, *sounds]:
            if path is not None and Path(path).exists():
                shutil.copy(path, kept)
        if left is not None:
            np.savez(kept / "sound.npz", left=left, file_values=file_values, start=start)
        for file_name, text in (texts or {}).items():
            (kept / file_name).write_text(text)
        said = [message for message in failures() if message.startswith(name)]
        (kept / "judged.txt").write_text("".join(f"{k}: {v}\n" for k, v in (figures or {}).items())
                                         + "".join(f"FAIL: {m}\n" for m in said))
        for log in (self.rig.logs() if self.rig is not None else []):
            shutil.copy(log, kept / log.name)
        held = ", ".join(p.name for p in sorted(kept.iterdir()))
        print(f"{name}: kept in {kept} ({held})", flush=True)
        return kept
