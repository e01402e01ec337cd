#!/usr/bin/python3
"""The whole program, the real zinnetar.exe under Wine on a desktop as users
run it (openbox on Xvfb, a PulseAudio null sink, the run command's Wine
settings), driven only from outside through the X server's mouse and
keyboard, as a user would. Every start of the program carries several checks,
and each is a part of its own: a stop in one leaves the later ones to run.

Every Play is judged by sound_judge.py, with its two excuses not counted and
listed in the summary: "Wine's stream ran dry at the sound server" (silence
put in, nothing lost, an underrun logged in the play's time) and "lost on
the way to the device" (one stretch missing, the next sound starting that
much short of a whole number of the ring's quarters later). A run with no
play heard bit for bit fails.

    /usr/bin/python3 tests/shell_end_to_end.py [--figures FILE]

With --figures the measured times and sizes are written to FILE as well.
With ZINNETAR_UPDATE_SCREENSHOT=1 in the environment the README's picture,
docs/screenshot.png, is replaced by one taken here."""
import argparse
import os
import stat
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import (CANNOT_OPEN_CAPTION, CLOSE_MARK, CLOSE_MARK_FAR_CORNER, DIALOG_TITLE, FILE_SCALE,  # noqa: E402
                   JUST_ABOVE_NEXT, JUST_LEFT_OF_NEXT, NEXT_FACE, NEXT_PAUSE_SECONDS, PLAY_FACE, RATE, RING_SECONDS,
                   SOUND_SECONDS, SOURCE)
from frame_judge import (differences_but_trace_colours, drawn, shows_changed_trace,  # noqa: E402
                         trace_coloured, trace_pixels, trace_points_missing)
from recordings import (read_recording, recording_frames, wait_for_frames, wait_for_play,  # noqa: E402
                        wait_for_quiet, wait_for_sound)
from report import check, finish, keep, not_counted, note, part, report_figures, skipped  # noqa: E402
from rig import make_full_device, wait_for, windows_path  # noqa: E402
from shell_rig import (BACKDROP_COLOUR, ROOT_COLOUR, ShellRig, closes, drag_moves_the_window, save_television,  # noqa: E402
                       first_frame_and_outline, judge_recorded_play, next_makes_new_trace, outline_shown,
                       output_folder, play_and_check, play_to_judge_losses, press_play, wait_for_first_frame,
                       window_placed)
from sound_judge import read_wav_samples  # noqa: E402

# Tries at a step whose point depends on when the machine gets to a click:
# a try the machine was too slow for shows nothing either way, and is
# followed by another; every try's sound is checked all the same.
TRIES = 3
# Seconds a Play is given to be heard before Next! is pressed on it: a press
# is heard within about 0.4 s (bench/README.md, "Sound from the first second").
PLAY_HEARD_WITHIN_S = 5

figures = {}


def clicks_outside_reach_the_window_behind(rig):
    """Presses outside the outline reach the window behind. On a desktop
    the window manager then raises that window over the television, as
    for any click on a window; the television is brought back from the
    task list, unchanged."""
    television = rig.window_id()
    for x, y in [(1, 1), (2, 298)]:
        rig.press(x, y)
        got = wait_for(lambda: (rig.origin[0] + x, rig.origin[1] + y) in rig.backdrop_presses(), 5)
        check(got, f"a click at window pixel ({x}, {y}) did not reach the window behind")
        if not rig.bare:
            rig.run(["wmctrl", "-i", "-a", hex(int(television))])
        check(wait_for_first_frame(rig, timeout=5) is not None, "a click outside the outline changed the picture")
    window_placed(rig, rig.origin, "after clicks outside the outline", wait=0)


def new_trace(rig):
    """Next!: the new trace's frame, or None."""
    shown = next_makes_new_trace(rig)
    if shown is None:
        return None
    frame, pressed, seen = shown
    note(figures, "Next! press to new trace (s)", round(seen - pressed, 3))
    return frame


def trace_shimmers(rig):
    """Two frames 200 ms apart differ, and only in the colours of the trace."""
    first = rig.window_pixels()
    # The interval is what is tested: the program redraws the trace's
    # colours on its own, so there is no event to wait for, only time.
    time.sleep(0.2)
    second = rig.window_pixels()
    changed = (first != second).any(axis=2)
    check(changed.any(), "two screenshots 200 ms apart are identical: the trace does not shimmer")
    both_trace = drawn(first) & drawn(second) & trace_coloured(first) & trace_coloured(second)
    check(not (changed & ~both_trace).any(),
          f"between two frames {int((changed & ~both_trace).sum())} pixels changed that are not trace pixels")
    check((drawn(first) == drawn(second)).all(), "the trace's shape changed between two frames of the same sound")


def drags_move_the_window(rig):
    """Presses just beside Next! pick the window up: it moves exactly with
    the mouse, its trace with it (the rig's drag_moves_the_window)."""
    for (x, y), delta in [(JUST_LEFT_OF_NEXT, (37, 23)), (JUST_ABOVE_NEXT, (-37, -23))]:
        drag_moves_the_window(rig, (x, y), delta, f"a drag from ({x}, {y})")


def play_while_saving(rig, recording, out, saved, heard):
    """Play, and save while it plays: the file is the same sound and the
    sound comes out whole. The dialog must have come up while the sound
    still played, which a busy machine may miss: then once more."""
    for attempt in range(TRIES):
        play = press_play(rig, recording)
        again = read_wav_samples(rig.save_through_dialog(out / "during.wav"))
        check((again == saved).all(), "a save while playing wrote a different sound")
        during = judge_recorded_play(rig, recording, play, saved, "Play while saving")
        if during:
            heard.append(during)
        # The program began the sound after the press and feeds it for a
        # second, so a dialog seen within that second came up while it played.
        up_after = rig.dialog_shown_monotonic - play.pressed_monotonic
        note(figures, "Play press to save dialog on screen (s)", round(up_after, 3))
        if up_after < SOUND_SECONDS:
            return
        print(f"the save dialog came up {up_after:.2f} s after Play, when the sound may have ended: once more",
              flush=True)
    check(False, f"in {TRIES} tries the save dialog never came up while a sound played")


def next_cuts_the_sound(rig, recording, out, saved, heard):
    """Next! while a sound plays: it ends within a ring's length of the
    stop, what was heard is the start of the sound (the rig's judge's
    judge_cut_play), and the new one waits. Returns the new trace's frame,
    or None."""
    for attempt in range(TRIES):
        play = press_play(rig, recording)
        cut_from = play.from_frame
        if not check(wait_for_sound(recording, cut_from, PLAY_HEARD_WITHIN_S),
                     f"Play before Next!: not heard within {PLAY_HEARD_WITHIN_S} s"):
            rig.judge.keep_sound_failure("Play before Next!", [recording], read_recording(recording)[0], saved,
                                         cut_from, figures={"seconds allowed": PLAY_HEARD_WITHIN_S})
            return None
        shown = next_makes_new_trace(rig)
        if shown is None:
            return None
        frame, next_pressed, seen = shown
        wait_for_frames(recording, recording_frames(recording) + int(1.5 * RATE), 10)
        quiet = wait_for_quiet(recording, cut_from, RATE)
        left, right = read_recording(recording)
        # What the program controls: it began the sound after the press on
        # Play, and stopped it a pause before it drew the new trace, which
        # was on the screen when the grab that showed it ended. From the stop
        # the ring plays out at most once more.
        allowed = (seen - NEXT_PAUSE_SECONDS - play.pressed_monotonic + RING_SECONDS) * RATE
        note(figures, "Play to Next! press (s)", round(next_pressed - play.pressed_monotonic, 3))
        judged = rig.judge.judge_cut_play(left, right, saved, cut_from, "the sound cut short by Next!",
                                          play.press_span, allowed, recording, "Play before a late Next!")
        if judged is None:
            return None
        kind, span, length = judged
        if kind != "nothing":
            heard.append(span)
            if not check(quiet and len(left) - span[1] >= RATE,
                         "the recording after Next!: too short to show the silence"):
                rig.judge.keep_sound_failure("the recording after Next!", [recording], left, saved, span[0],
                                             figures={"frames after the sound": len(left) - span[1],
                                                      "frames wanted": RATE, "quiet came": bool(quiet)})
        if kind == "cut":
            note(figures, "sound heard before Next! cut it (s)", round(length / RATE, 3))
            return frame
        if kind == "whole":
            print(f"Next! was drawn {seen - play.pressed_monotonic:.2f} s after Play, too late to show a cut: "
                  "once more", flush=True)
        else:
            # Both presses reached the program before the first quarter of
            # the sound was filled.
            print("Next! came before any of the sound was played: once more", flush=True)
        # The next try plays the sound this Next! made.
        saved = read_wav_samples(rig.save_through_dialog(out / "next.wav"))
    check(False, f"Next! while a sound played: in {TRIES} tries never handled while it played")
    rig.judge.keep_sound_failure("Next! while a sound played", [recording], figures={"tries": TRIES})
    return None


def nothing_else_heard(left, start, heard, name):
    """The recording from frame start on is silent outside the sounds heard."""
    quiet = np.ones(len(left) - start, dtype=bool)
    for lo, hi in heard:
        quiet[max(lo - start, 0):max(hi - start, 0)] = False
    stray = np.flatnonzero(left[start:][quiet])
    check(not len(stray), f"{name}: {len(stray)} frames sound outside the sounds played")


def desktop_run(out):
    """One start with sound on the desktop: place, outline and first frame,
    clicks behind, Play before any Next!, Next!, shimmer, drags, Play and
    save, Play while saving, Next! during playback, Play of the sound it
    made, close. Returns the first frame."""
    with ShellRig(pulse=True) as rig:
        rig.start_backdrop()
        started = rig.start_program()
        # Wine leaves the part of a window below ours that our outline
        # uncovers unpainted, so there the backdrop shows as black or blue.
        first = first_frame_and_outline(rig, [BACKDROP_COLOUR, ROOT_COLOUR])
        if first is None:
            return None
        note(figures, "start to first frame (s)", round(time.monotonic() - started, 2))
        clicks_outside_reach_the_window_behind(rig)

        recording = out / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        # Play before any Next!: a second of silence, and the program answers.
        quiet_from = recording_frames(recording)
        rig.press(*PLAY_FACE)
        wait_for_frames(recording, quiet_from + int(1.5 * RATE), 10)
        if new_trace(rig) is None:
            return first
        trace_shimmers(rig)
        drags_move_the_window(rig)

        # Play, then save the sound when it has been played.
        play = press_play(rig, recording)
        played_from = play.from_frame
        if not wait_for_play(recording, played_from):
            print("Play: the recording held no whole play within 10 s; saved all the same", flush=True)
        saved = read_wav_samples(rig.save_through_dialog(out / "first.wav"))
        check(np.abs(saved).max() <= int(0.42 * FILE_SCALE) and saved[-1] == 0 and saved.any(),
              "the saved file does not hold a generated sound")
        missing = trace_points_missing(rig.window_pixels(), saved)
        check(missing == 0, f"{missing} of the 439 inner trace points of the saved sound are not on the screen")
        left, right = read_recording(recording)
        check(not left[quiet_from:played_from].any(), "Play before any Next! was not silent")
        heard = []
        full = judge_recorded_play(rig, recording, play, saved, "Play")
        if full:
            heard.append(full)

        play_while_saving(rig, recording, out, saved, heard)
        new_frame = next_cuts_the_sound(rig, recording, out, saved, heard)
        if new_frame is not None:
            # The sound Next! made plays whole; it also shows whether the
            # stream lost any of the sound before it on the way.
            made = read_wav_samples(rig.save_through_dialog(out / "made.wav"))
            after = play_and_check(rig, recording, made, "Play of the sound Next! made")
            if after:
                heard.append(after)
            heard += play_to_judge_losses(rig, recording, made, "Play once more to judge a loss")
        rig.stop_recording(recorder)
        nothing_else_heard(read_recording(recording)[0], played_from, heard, "the desktop run")

        if new_frame is not None and os.environ.get("ZINNETAR_UPDATE_SCREENSHOT") == "1":
            save_television(new_frame, SOURCE / "docs" / "screenshot.png")
        if new_frame is not None:
            save_television(new_frame, out / "screenshot.png")
        note(figures, "close press to process end (s)", round(closes(rig, CLOSE_MARK) or -1, 3))
        return first


def error_box_is_modal_and_on_top(rig, caption, trace):
    """The box the save command shows: on top of the television and
    focused, the television taking no input while it is up (a press on it
    changes nothing and leaves the box on top), and gone on Return."""
    box = rig.find_window(caption, timeout=15)
    if not check(box, f"no box {caption!r} came up"):
        return
    box, television = int(box), int(rig.window_id())
    check(wait_for(lambda: rig.active_window() == box, 5), f"the box {caption!r} does not have the focus")

    def on_top():
        stack = rig.stacking()
        return box in stack and television in stack and stack.index(box) > stack.index(television)
    check(on_top(), f"the box {caption!r} is not above the television: {rig.stacking()}")
    check(rig.probe().get("enabled") == 0, f"the television still takes input while {caption!r} is up")
    left, top, width, height = rig.window_geometry(box)
    uncovered = [face for face in (NEXT_FACE, PLAY_FACE, JUST_LEFT_OF_NEXT)
                 if not (left <= rig.origin[0] + face[0] < left + width and top <= rig.origin[1] + face[1] < top + height)]
    if uncovered:
        rig.press(*uncovered[0])
        # Time for the window manager to raise or focus what was pressed, if
        # it would: what is tested is that nothing happens, which no
        # condition can be waited for.
        time.sleep(0.5)
        check(on_top() and rig.active_window() == box,
              f"a press on the television at {uncovered[0]} put it above the box {caption!r} or took the focus")
    rig.key("Return")
    check(wait_for(lambda: not rig.find_window(caption, timeout=0.1), 5),
          f"Return did not close the box {caption!r}")
    check(wait_for(lambda: rig.probe().get("enabled") == 1, 5), f"after {caption!r} the television takes no input")
    shown = wait_for(rig.window_pixels, 5, accept=shows_changed_trace)
    check(shown is not None and (trace_pixels(shown) == trace).all(),
          f"a press on the television while {caption!r} was up changed the sound")


def silent_run(out):
    """One start on the desktop without any sound server, with nothing but
    the X root behind the window: the window, display and save work; the
    save command's box for a file it cannot make (a missing folder, a
    device's name, a device) is modal and on top; a sound server that
    appears later is not heard under Wine, which shows a process no device
    that came after its start (not counted); the far corner of the close
    mark ends it."""
    with ShellRig(pulse=False) as rig:
        rig.start_program()
        if first_frame_and_outline(rig, [ROOT_COLOUR]) is None:
            return
        frame = new_trace(rig)
        if frame is None:
            return
        saved = read_wav_samples(rig.save_through_dialog(out / "silent.wav"))
        missing = trace_points_missing(rig.window_pixels(), saved)
        check(missing == 0, f"without sound, {missing} trace points of the saved sound are not on the screen")

        # A folder that is not there: the file cannot be opened.
        missing_folder = rig.tmp / "missing"
        rig.save_as(windows_path(missing_folder / "new"))
        error_box_is_modal_and_on_top(rig, CANNOT_OPEN_CAPTION, trace_pixels(frame))
        check(not missing_folder.exists(), "a save into a missing folder made the folder")
        # A name Windows keeps for a device in every folder: the dialog asks
        # to replace the "existing" file, Return says Yes, and the command
        # refuses it, as no file can be made there.
        rig.save_as(windows_path(rig.tmp / "nul"))
        asked = wait_for(lambda: len(rig.xdotool("search", "--name", f"^{DIALOG_TITLE}$").stdout.split()) == 2, 10)
        if check(asked, "saving as nul, the dialog did not ask to replace it"):
            rig.key("Return")
            error_box_is_modal_and_on_top(rig, CANNOT_OPEN_CAPTION, trace_pixels(frame))
            check(not list(rig.tmp.glob("nul*")), "saving as nul made a file")
        # A full device of the rig's own: it opens, and takes no file either.
        # (A trailing dot keeps the dialog from adding ".wav".)
        full, why = make_full_device(rig.tmp / "full")
        if full:
            rig.save_as(windows_path(full) + ".")
            error_box_is_modal_and_on_top(rig, CANNOT_OPEN_CAPTION, trace_pixels(frame))
            check(stat.S_ISCHR(full.stat().st_mode), "the refused save changed the device")
        else:
            skipped("the box for a device as the file", why)

        # A sound server that comes up now: the program, which found no
        # device at start, goes on looking for one; but Wine enumerates the
        # devices once per process (wine-notes), so here it never finds the
        # new server, and Play is not heard. On Windows the device that
        # comes is found (natively: the NoDeviceAtStart tests).
        rig._start_pulse()
        recording = out / "late.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        rig.press(*PLAY_FACE)
        played_from = recording_frames(recording)
        wait_for_frames(recording, played_from + int(1.5 * RATE), 10)
        streams = rig.sink_inputs()
        rig.stop_recording(recorder)
        left, _ = read_recording(recording)
        if not (streams and left.any()):
            not_counted("Wine shows a process no sound device that came after its start",
                        "Play after a sound server came up, with none at start")
        check(new_trace(rig) is not None, "after Play without a device the program stopped answering")
        closes(rig, CLOSE_MARK_FAR_CORNER)


def keeps_its_size_and_place(rig, how):
    """After a maximise request (how), the window is 400 x 300 where it stood,
    to Windows and to the X server alike (window_placed), and not maximised."""
    window_placed(rig, rig.origin, how)
    check(rig.probe().get("zoomed") == 0, f"{how}, Windows has the window maximised: {rig.probe()}")
    state = rig.window_state(rig.window_id())
    check(not [s for s in state[1] if "MAXIMIZED" in s or "FULLSCREEN" in s],
          f"{how}, the desktop has the window as {state}")


def shown_minimised(rig, probe):
    """Started minimised: the first showing is minimised, nothing of the
    television shows while it runs on, and a pick in the task list brings it
    back wherever the window manager puts it (rig.origin). Whether it did."""
    check(probe.get("iconic") == 1, f"started minimised, the window is not minimised: {probe}")
    window = rig.window_id()
    if not check(window, "started minimised, the program has no X window"):
        return False
    state, net_state = rig.window_state(window)
    check(state == "Iconic" and "_NET_WM_STATE_HIDDEN" in net_state,
          f"started minimised, the desktop does not have the window minimised: {state} {net_state}")
    # It goes on running: the sound device is open, and nothing of the
    # television shows anywhere on the screen.
    check(wait_for(lambda: rig.sink_inputs(), 10), "started minimised, the program opened no sound stream")
    check(not rig.grab().any(), "started minimised, something of the television shows on the screen")
    check(rig.probe().get("iconic") == 1, "started minimised, the window did not stay minimised")

    # Restored from the task list, as a user picks it there.
    rig.run(["wmctrl", "-i", "-a", hex(int(window))])
    if not check(wait_for(lambda: rig.viewable(window), 10), "restored, the window did not come back"):
        return False
    origin = wait_for(rig.window_origin_on_screen, 5)
    if not check(origin is not None, "restored, the window has no place on the screen"):
        return False
    rig.origin = origin
    return True


def shown_maximised(rig, probe):
    """Started maximised: the set stands at its place and size. Whether the
    start can go on (always)."""
    keeps_its_size_and_place(rig, "started maximised")
    return True


def restored_in_use(rig, out, frame):
    """Restored: the outline, the place Windows and the X server agree on,
    Next!, a Play judged, save. The saved sound's values, or None."""
    outline_shown(rig, frame, [ROOT_COLOUR], "restored")
    shown = rig.probe()
    check((shown.get("iconic"), shown.get("visible")) == (0, 1), f"restored, the window is not shown: {shown}")
    window_placed(rig, rig.origin, "restored, where the X server has it")
    check(rig.window_state(rig.window_id())[0] == "Normal", "restored, the desktop still has the window minimised")
    if new_trace(rig) is None:
        return None
    recording = out / "restored.raw"
    recorder = rig.record(recording)
    wait_for_frames(recording, RATE // 2, 10)
    play = press_play(rig, recording)
    if not wait_for_play(recording, play.from_frame):
        print("Play after restoring: the recording held no whole play within 10 s; saved all the same", flush=True)
    saved = read_wav_samples(rig.save_through_dialog(out / "restored.wav"))
    judge_recorded_play(rig, recording, play, saved, "Play after restoring")
    play_to_judge_losses(rig, recording, saved, "Play once more to judge a loss")
    rig.stop_recording(recorder)
    return saved


def maximised_in_use(rig, out, frame):
    """Started maximised: Next!, drags, and the set keeping its place and
    size when another program, the system or the window manager asks it
    to maximise, also after it was dragged elsewhere; save. The saved
    sound's values, or None."""
    if new_trace(rig) is None:
        return None
    drags_move_the_window(rig)
    # Both requests are handled before shell_probe ends. (openbox itself
    # refuses to maximise the window, as it has no maximise box, so a
    # request through the window manager never reaches the program.)
    for how, request in [("asked by another program (ShowWindow)", "show"),
                         ("asked by the system (the maximise command)", "command")]:
        rig.probe("maximise", request)
        keeps_its_size_and_place(rig, how)
    if new_trace(rig) is None:
        return None
    return read_wav_samples(rig.save_through_dialog(out / "maximised.wav"))


@dataclass
class ShortcutStart:
    """A start as a shortcut set to run minimised or maximised makes it,
    through the start flag: whether a sound server runs, what the first
    showing must be and how the set comes to the screen from it
    (shown_first(rig, probe)), what is used there (in_use(rig, out, first
    frame): the saved sound's values, or None), and how the messages name
    the moment of the first frame (on_screen) and of the saved sound's
    trace (after_use)."""
    name: str
    flag: str
    pulse: bool
    shown_first: Callable
    in_use: Callable
    on_screen: str
    after_use: str


SHORTCUT_STARTS = [
    ShortcutStart("minimised", "/min", True, shown_minimised, restored_in_use, "restored", "restored"),
    ShortcutStart("maximised", "/max", False, shown_maximised, maximised_in_use, "started maximised",
                  "asked to maximise"),
]


def shortcut_start_run(out, reference, start):
    """Started as a shortcut of the row start does: the first showing as
    the row has it; then on the screen the first frame is the skin with the
    flat trace, pixel for pixel as after a normal start (reference); the
    row's use of it, the saved sound's trace on the screen, and the close
    mark ending it."""
    with ShellRig(pulse=start.pulse) as rig:
        rig.start_program("start", start.flag, "/unix")
        probe = wait_for(rig.probe, 30, accept=lambda p: p.get("found") == 1)
        if not check(probe is not None, f"started {start.name}, the program made no window"):
            return
        if not start.shown_first(rig, probe):
            return
        frame = wait_for_first_frame(rig, timeout=10)
        if not check(frame is not None, f"{start.on_screen} at {rig.origin}, the window never showed the skin with "
                                        f"the flat trace"):
            keep(f"{start.name}.png", rig.window_pixels())
            return
        if reference is not None:
            problems = differences_but_trace_colours(frame, reference)
            check(not problems, f"{start.on_screen}, the first frame is not the one a normal start shows: "
                  + "; ".join(problems))
        saved = start.in_use(rig, out, frame)
        if saved is None:
            return
        missing = trace_points_missing(rig.window_pixels(), saved)
        check(missing == 0, f"{start.after_use}, {missing} trace points of the saved sound are not on the screen")
        closes(rig, CLOSE_MARK)


def bare_x_run():
    """On an X server without a window manager only the program and Wine
    place and shape the window: it stands where the program puts it, with
    the outline the program gives it, presses outside that reach the window
    behind, and the close mark ends it. (On the desktop the window manager
    takes part in all of these; everything else is tested there.)"""
    with ShellRig(pulse=False, desktop=False) as rig:
        rig.start_backdrop()
        rig.start_program()
        if first_frame_and_outline(rig, [BACKDROP_COLOUR, ROOT_COLOUR]) is None:
            return
        clicks_outside_reach_the_window_behind(rig)
        closes(rig, CLOSE_MARK)


def no_window_run():
    """Without a display the window cannot be made: the program ends at once with 0."""
    with ShellRig(display=False, pulse=True) as rig:
        started = rig.start_program()
        code = rig.exit_code(30)
        check(code == 0, f"with no window possible the program ended with {code}")
        figures["start to end without a display (s)"] = round(time.monotonic() - started, 2)
        check(not rig.sink_inputs(), "with no window possible the program still opened the sound device")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--figures")
    args = parser.parse_args()
    out = output_folder("shell_end_to_end")
    first = None
    with part("the desktop run"):
        first = desktop_run(out)
    with part("the silent run"):
        silent_run(out)
    for start in SHORTCUT_STARTS:
        with part(f"the run started {start.name}"):
            shortcut_start_run(out, first, start)
    with part("the run on a bare X server"):
        bare_x_run()
    with part("the run without a display"):
        no_window_run()
    report_figures(figures, args.figures)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
