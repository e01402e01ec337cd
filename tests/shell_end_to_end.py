#!/usr/bin/python3
"""The whole program, the real zinnetar.exe under Wine, Xvfb and a PulseAudio
null sink, driven only from outside through the X server's mouse and
keyboard, as a user would. Every start of the program carries several checks.

    /usr/bin/python3 tests/shell_end_to_end.py [--figures FILE]

With --figures the measured times and sizes are written to FILE as well.
With ZINNETAR_UPDATE_SCREENSHOT=1 in the environment the README's picture,
docs/screenshot.png, is replaced by one taken here."""
import argparse
import os
import re
import sys
import time
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from shell_rig import (AXIS_X, AXIS_Y, BACKDROP_COLOUR, CLOSE_MARK, CLOSE_MARK_FAR_CORNER, JUST_ABOVE_NEXT,  # noqa: E402
                       JUST_LEFT_OF_NEXT, NEXT_FACE, PLAY_FACE, RATE, SKIN_HEIGHT, SOUNDED_FRAMES, SOURCE, TRACE_Y,
                       WINDOW_HEIGHT, WINDOW_LEFT, WINDOW_TOP, WINDOW_WIDTH, ShellRig, find_sound, is_trace_colour,
                       outline_masks, read_recording, read_wav_samples, sent_matches_file, skin_pixels, trace_points,
                       poll, wait_until)

RING_SECONDS = 8000 / RATE              # one pass of the looping buffer, 181 ms
CLOSE_LIMIT = 1.0                       # seconds from the close press to the end of the process
NEW_TRACE_LIMIT = 1.0                   # seconds from the Next! press to the new trace

SKIN = skin_pixels()
INSIDE, OUTSIDE = outline_masks()
ROWS = np.arange(WINDOW_HEIGHT)[:, None]
COLUMNS = np.arange(WINDOW_WIDTH)[None, :]

failures = []
figures = {}


def check(condition, message):
    """Records a failed check and goes on, so that one run reports every fault it sees."""
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def drawn(pixels):
    """Pixels of the window (inside the outline) that differ from the skin:
    what the frame drew over the picture."""
    skin = np.zeros_like(pixels)
    skin[:SKIN_HEIGHT] = SKIN
    return (pixels != skin).any(axis=2) & INSIDE & (ROWS < SKIN_HEIGHT)


def shows_flat_trace(pixels):
    """True when the window shows the skin with only the axis and a flat
    trace drawn over it: every drawn pixel on the axis row, trace-coloured."""
    d = drawn(pixels)
    on_axis = (ROWS == AXIS_Y) & (COLUMNS >= AXIS_X[0]) & (COLUMNS <= AXIS_X[1])
    return bool(d.any() and not (d & ~on_axis).any() and is_trace_colour(pixels[d]).all())


def trace_problems(pixels):
    """What is wrong with the window as a frame with a generated sound's trace:
    an empty list when the trace leaves the axis and all drawn pixels lie in
    the trace band and have trace colours."""
    d = drawn(pixels)
    problems = []
    if not (d & (ROWS != AXIS_Y)).any():
        problems.append("the trace does not leave the axis")
    ys, xs = np.nonzero(d)
    if len(ys) and (ys.min() < TRACE_Y[0] or ys.max() > TRACE_Y[1]):
        problems.append(f"drawn pixels reach rows {ys.min()}..{ys.max()}, beyond {TRACE_Y[0]}..{TRACE_Y[1]}")
    if len(xs) and (xs.min() < AXIS_X[0] or xs.max() > AXIS_X[1]):
        problems.append(f"drawn pixels reach columns {xs.min()}..{xs.max()}")
    if not is_trace_colour(pixels[d]).all():
        problems.append("drawn pixels in colours the trace never has: "
                        + str(np.unique(pixels[d][~is_trace_colour(pixels[d])], axis=0)[:5].tolist()))
    return problems


def shows_changed_trace(pixels):
    return not trace_problems(pixels)


def trace_shows_file(pixels, file_values):
    """True when every point of the trace of the saved sound is drawn in the
    window (to within the one unit the file's scale may differ by)."""
    d = drawn(pixels)
    missing = 0
    for x, y in trace_points(file_values / 32765.0)[1:440]:
        if not d[max(y - 1, 0):y + 2, x].any():
            missing += 1
    return missing


def check_sound(left, right, file_values, lo, hi, name):
    """Finds the sound of the file in frames lo..hi of the recording and
    checks that all of its 44099 frames arrived unchanged and contiguous;
    returns the frame range it takes, or None."""
    check((left == right).all(), f"{name}: the two channels differ")
    window = left[lo:hi]
    offset = find_sound(window, file_values)
    if not check(offset is not None, f"{name}: the sound is not in the recording"):
        return None
    start = lo + offset
    sent = left[start:start + SOUNDED_FRAMES]
    ok = len(sent) == SOUNDED_FRAMES and sent_matches_file(sent, file_values[1:]).all()
    if not ok and len(sent) == SOUNDED_FRAMES:
        bad = np.nonzero(~sent_matches_file(sent, file_values[1:]))[0]
        print(f"{name}: {len(bad)} frames differ, first at {bad[0]}: sent {sent[bad[0]]}, "
              f"file {file_values[1 + bad[0]]}", flush=True)
    check(ok, f"{name}: the recording does not hold the saved sound's 44099 frames contiguously")
    return (start, start + SOUNDED_FRAMES)


def recording_frames(path):
    return Path(path).stat().st_size // 4 if Path(path).exists() else 0


def wait_for_sound(path, after_frame, timeout):
    """Polls a growing recording until a non-silent frame shows up after after_frame."""
    def heard():
        left, _ = read_recording(path)
        return len(left) > after_frame and bool(np.any(left[after_frame:]))
    return wait_until(heard, timeout, interval=0.02)


def wait_for_frames(path, frames, timeout):
    return wait_until(lambda: recording_frames(path) >= frames, timeout)


ROOT_COLOUR = (0, 0, 0)                  # the rig's X server draws its root black


def first_frame_and_outline(rig, started, behind):
    """A fresh start: the first frame, the window's place and its outline.
    behind: the colours that may show through outside the outline."""
    frame = poll(lambda: (lambda p: p if shows_flat_trace(p) else None)(rig.window_pixels()), 30, interval=0.01)
    if not check(frame is not None, "the first frame (skin, flat trace on the axis) never showed at (100, 100)"):
        return False
    figures.setdefault("start to first frame (s)", []).append(round(time.monotonic() - started, 2))
    shown = rig.probe()
    check(shown.get("found") == 1 and (shown["left"], shown["top"], shown["right"], shown["bottom"]) ==
          (WINDOW_LEFT, WINDOW_TOP, WINDOW_LEFT + WINDOW_WIDTH, WINDOW_TOP + WINDOW_HEIGHT),
          f"the window is not the 400 x 300 rectangle at (100, 100): {shown}")
    check(shown.get("visible") == 1 and shown.get("iconic") == 0, f"the window is not shown normally: {shown}")
    check(rig.window_origin_on_screen() == (WINDOW_LEFT, WINDOW_TOP), "the X window is not at (100, 100)")
    # Flat: the trace's 220 columns on the axis row, in more than one shade.
    row = frame[AXIS_Y, 43:263]
    check(len(np.unique(row, axis=0)) > 1, "the flat trace is drawn in a single colour")
    # Outside the outline the window has no pixels: what lies behind shows
    # (the skin is white there, and the frame's rows below the skin black).
    seen = frame[OUTSIDE]
    through = np.zeros(len(seen), dtype=bool)
    for colour in behind:
        through |= (seen == colour).all(axis=1)
    check(through.all(), "pixels outside the television outline show the frame, not what lies behind: "
          + str(np.unique(seen[~through], axis=0)[:5].tolist()))
    for x, y in [(1, 1), (2, 298)]:
        check(tuple(frame[y, x]) in behind, f"window pixel ({x}, {y}) does not show what lies behind")
    # The X server has the outline too: no longer the whole rectangle.
    extents = re.search(r"Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)",
                        rig.run(["xwininfo", "-shape", "-id", rig.find_window("Zinnetar")]).stdout)
    check(extents and int(extents.group(1)) <= WINDOW_WIDTH and int(extents.group(2)) <= SKIN_HEIGHT,
          "the X window is not shaped to the outline")
    return True


def clicks_outside_reach_the_window_behind(rig):
    before = rig.window_pixels()
    for x, y in [(1, 1), (2, 298)]:
        rig.press(x, y)
        got = wait_until(lambda: (WINDOW_LEFT + x, WINDOW_TOP + y) in rig.backdrop_presses(), 5)
        check(got, f"a click at window pixel ({x}, {y}) did not reach the window behind")
    check(rig.window_origin_on_screen() == (WINDOW_LEFT, WINDOW_TOP), "a click outside the outline moved the window")
    check(shows_flat_trace(rig.window_pixels()) and shows_flat_trace(before),
          "a click outside the outline changed the picture")


def next_makes_new_trace(rig):
    """Next! at (306, 30): a new trace within a second; returns the frame."""
    before = drawn(rig.window_pixels())
    pressed = time.monotonic()
    rig.press(*NEXT_FACE)
    frame = poll(lambda: (lambda p: p if shows_changed_trace(p) and (drawn(p) != before).any() else None)(
        rig.window_pixels()), 5, interval=0.005)
    elapsed = time.monotonic() - pressed
    if not check(frame is not None, "Next! at (306, 30) showed no new trace: "
                 + "; ".join(trace_problems(rig.window_pixels()))):
        return None
    check(elapsed <= NEW_TRACE_LIMIT, f"the new trace took {elapsed:.2f} s to show")
    figures.setdefault("Next! press to new trace (s)", []).append(round(elapsed, 3))
    return frame


def trace_shimmers(rig):
    """Two frames 200 ms apart differ, and only in the colours of the trace."""
    first = rig.window_pixels()
    time.sleep(0.2)
    second = rig.window_pixels()
    changed = (first != second).any(axis=2)
    check(changed.any(), "two screenshots 200 ms apart are identical: the trace does not shimmer")
    both_trace = drawn(first) & drawn(second) & is_trace_colour(first) & is_trace_colour(second)
    check(not (changed & ~both_trace).any(),
          f"between two frames {int((changed & ~both_trace).sum())} pixels changed that are not trace pixels")
    check((drawn(first) == drawn(second)).all(), "the trace's shape changed between two frames of the same sound")


def drags_move_the_window(rig):
    """Presses just beside Next! pick the window up: it moves with the mouse."""
    shape = drawn(rig.window_pixels())
    for (x, y), (dx, dy) in [(JUST_LEFT_OF_NEXT, (37, 23)), (JUST_ABOVE_NEXT, (-37, -23))]:
        old = rig.origin
        rig.drag(x, y, dx, dy)
        expected = (old[0] + dx, old[1] + dy)
        moved = wait_until(lambda: rig.window_origin_on_screen() == expected, 5)
        check(moved, f"a drag from ({x}, {y}) by ({dx}, {dy}) left the window at {rig.window_origin_on_screen()}, "
                     f"not {expected}")
        if moved:
            rig.origin = expected
        probe = rig.probe()
        check((probe.get("left"), probe.get("top")) == expected, f"Windows places the window at {probe} after a drag")
        frame = poll(lambda: (lambda p: p if not trace_problems(p) else None)(rig.window_pixels()), 5)
        check(frame is not None and (drawn(frame) == shape).all(),
              f"after a drag from ({x}, {y}) the window does not show the same trace at its new place")


def closes(rig, point):
    pid = rig.unix_pid()
    check(rig.sink_inputs() if rig.want_pulse else True, "the program has no stream open on the sound server")
    pressed = time.monotonic()
    rig.press(*point)
    code = rig.wait_exit(5)
    elapsed = time.monotonic() - pressed
    figures.setdefault("close press to process end (s)", []).append(round(elapsed, 3))
    check(code == 0, f"the close mark at {point} ended the program with {code}")
    check(elapsed <= CLOSE_LIMIT, f"the close mark at {point} took {elapsed:.2f} s to end the program")
    check(pid is None or not Path(f"/proc/{pid}").exists(), "the program's process is still there after closing")
    if rig.want_pulse:
        check(wait_until(lambda: not rig.sink_inputs(), 2), "the sound stream outlives the program")


def full_run(out):
    """One start with sound: outline, clicks behind, Next!, shimmer, drags,
    Play and save, Play with save, Next! during playback, close."""
    with ShellRig(pulse=True) as rig:
        rig.start_backdrop()
        started = rig.start_program()
        # Wine leaves the part of a window below ours that our outline
        # uncovers unpainted, so there the backdrop shows as black or blue.
        if not first_frame_and_outline(rig, started, [BACKDROP_COLOUR, ROOT_COLOUR]):
            return
        clicks_outside_reach_the_window_behind(rig)

        recording = out / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        # Play before any Next!: a second of silence, and the program answers.
        quiet_from = recording_frames(recording)
        rig.press(*PLAY_FACE)
        wait_for_frames(recording, quiet_from + int(1.5 * RATE), 10)
        frame = next_makes_new_trace(rig)
        if frame is None:
            return
        trace_shimmers(rig)
        drags_move_the_window(rig)

        # Play, then save the sound when it has been played.
        played_from = recording_frames(recording)
        rig.press(*PLAY_FACE)
        wait_for_frames(recording, played_from + int(1.6 * RATE), 10)
        saved = read_wav_samples(rig.save_through_dialog(out / "first.wav"))
        check(np.abs(saved).max() <= int(0.42 * 32765) and saved[-1] == 0 and saved.any(),
              "the saved file does not hold a generated sound")
        missing = trace_shows_file(rig.window_pixels(), saved)
        check(missing == 0, f"{missing} of the 439 inner trace points of the saved sound are not on the screen")

        # Play, and save while it plays.
        during_from = recording_frames(recording)
        play_pressed = time.monotonic()
        rig.press(*PLAY_FACE)
        again = read_wav_samples(rig.save_through_dialog(out / "during.wav"))
        # The sound is heard from about 0.14 s to 1.14 s after the press.
        check(rig.dialog_shown_at - play_pressed < 1.0,
              f"the save dialog came up {rig.dialog_shown_at - play_pressed:.2f} s after Play, not while it played")
        figures["Play press to save dialog on screen (s)"] = round(rig.dialog_shown_at - play_pressed, 3)
        check((again == saved).all(), "a save while playing wrote a different sound")
        wait_for_frames(recording, during_from + int(1.6 * RATE), 10)

        # Next! while it plays: the sound ends within a ring's length, and the
        # new one waits.
        cut_from = recording_frames(recording)
        play_pressed = time.monotonic()
        rig.press(*PLAY_FACE)
        wait_for_sound(recording, cut_from, 5)
        time.sleep(0.25)
        next_pressed = time.monotonic()
        new_frame = next_makes_new_trace(rig)
        wait_for_frames(recording, recording_frames(recording) + int(1.5 * RATE), 10)
        rig.stop_recording(recorder)

        left, right = read_recording(recording)
        check(not left[quiet_from:played_from].any(), "Play before any Next! was not silent")
        full = check_sound(left, right, saved, played_from, during_from, "Play")
        during = check_sound(left, right, saved, during_from, cut_from, "Play while saving")
        if full and during:
            check(not left[full[1]:during[0]].any(), "the recording is not silent between the two sounds")
        if during:
            cut = left[cut_from:]
            start = find_sound(cut, saved)
            sounding = np.nonzero(cut)[0]
            if check(start is not None and len(sounding), "the Play before Next! was not heard"):
                end = sounding[-1] + 1
                length = end - start
                heard = min(length, SOUNDED_FRAMES)
                agree = sent_matches_file(cut[start:start + heard], saved[1:1 + heard])
                matches = agree.all()
                if not matches:
                    print(f"cut sound: {heard} frames heard, the first {np.argmin(agree)} agree with the file",
                          flush=True)
                check(matches, "the sound cut short by Next! is not the start of the sound")
                allowed = (next_pressed - play_pressed + RING_SECONDS) * RATE
                check(length <= allowed, f"after Next! the sound went on: {length / RATE:.3f} s of it played, "
                                         f"{allowed / RATE:.3f} s allowed")
                check(length < SOUNDED_FRAMES, "Next! did not cut the sound short")
                check(len(cut) - end >= RATE, "the recording after Next! is too short to show the silence")
                figures["Play to Next! press (s)"] = round(next_pressed - play_pressed, 3)
                figures["sound heard for (s)"] = round(length / RATE, 3)
                check(not left[during[1]:cut_from].any(), "the recording is not silent before the last Play")
        if new_frame is not None and os.environ.get("ZINNETAR_UPDATE_SCREENSHOT") == "1":
            save_screenshot(new_frame, SOURCE / "docs" / "screenshot.png")
        if new_frame is not None:
            save_screenshot(new_frame, out / "screenshot.png")
        closes(rig, CLOSE_MARK)


def save_screenshot(frame, path):
    """The television as it stands on the screen, transparent around it."""
    picture = np.zeros((SKIN_HEIGHT, WINDOW_WIDTH, 4), dtype=np.uint8)
    picture[..., :3] = frame[:SKIN_HEIGHT]
    shown = frame[:SKIN_HEIGHT]
    behind = ((shown == BACKDROP_COLOUR).all(axis=2) | (shown == ROOT_COLOUR).all(axis=2)) & ~INSIDE[:SKIN_HEIGHT]
    picture[..., 3] = np.where(behind, 0, 255)
    path.parent.mkdir(parents=True, exist_ok=True)
    Image.fromarray(picture, "RGBA").save(path, optimize=True)


def silent_run(out):
    """One start without any sound server, and with nothing but the X root
    behind the window: the window, display and save still work; Play reaches no sound server even when one appears later; the far
    corner of the close mark ends it."""
    with ShellRig(pulse=False) as rig:
        started = rig.start_program()
        if not first_frame_and_outline(rig, started, [ROOT_COLOUR]):
            return
        if next_makes_new_trace(rig) is None:
            return
        saved = read_wav_samples(rig.save_through_dialog(out / "silent.wav"))
        missing = trace_shows_file(rig.window_pixels(), saved)
        check(missing == 0, f"without sound, {missing} trace points of the saved sound are not on the screen")
        # A sound server that comes up now: a program that found none at
        # start has no device, so Play must not reach it.
        rig._start_pulse()
        recording = out / "late.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        rig.press(*PLAY_FACE)
        played_from = recording_frames(recording)
        wait_for_frames(recording, played_from + int(1.5 * RATE), 10)
        check(not rig.sink_inputs(), "without a device at start, Play opened a stream on the sound server")
        rig.stop_recording(recorder)
        left, _ = read_recording(recording)
        check(not left.any(), "without a device at start, Play was heard")
        check(next_makes_new_trace(rig) is not None, "after Play without a device the program stopped answering")
        rig.want_pulse = False
        closes(rig, CLOSE_MARK_FAR_CORNER)


def minimised_run():
    """Started minimised: the first showing is minimised, not at (100, 100)."""
    with ShellRig(pulse=True) as rig:
        rig.start_program("start", "/min", "/unix")
        probe = poll(lambda: (lambda p: p if p.get("found") == 1 else None)(rig.probe()), 30)
        if not check(probe is not None, "started minimised, the program made no window"):
            return
        check(probe.get("iconic") == 1, f"started minimised, the window is not minimised: {probe}")
        # It goes on running: the sound device is open, and the screen where
        # the window would stand shows nothing of it.
        check(wait_until(lambda: rig.sink_inputs(), 10), "started minimised, the program opened no sound stream")
        screen = rig.window_pixels(origin=(WINDOW_LEFT, WINDOW_TOP))[:SKIN_HEIGHT]
        like_skin = (screen == SKIN).all(axis=2)[INSIDE[:SKIN_HEIGHT]].mean()
        check(like_skin < 0.5, "started minimised, the television shows on the screen")
        check(rig.probe().get("iconic") == 1, "started minimised, the window did not stay minimised")


def no_window_run():
    """Without a display the window cannot be made: the program ends at once with 0."""
    with ShellRig(display=False, pulse=True) as rig:
        started = rig.start_program()
        code = rig.wait_exit(30)
        check(code == 0, f"with no window possible the program ended with {code}")
        figures["start to end without a display (s)"] = round(time.monotonic() - started, 2)
        check(not rig.sink_inputs(), "with no window possible the program still opened the sound device")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--figures")
    args = parser.parse_args()
    out = Path(os.environ.get("ZINNETAR_BIN", ".")).parent / "shell_end_to_end"
    out.mkdir(parents=True, exist_ok=True)
    for run in (lambda: full_run(out), lambda: silent_run(out), minimised_run, no_window_run):
        run()
    for name, value in figures.items():
        print(f"{name}: {value}")
    if args.figures:
        Path(args.figures).write_text("".join(f"{k}: {v}\n" for k, v in figures.items()))
    if failures:
        print(f"{len(failures)} checks failed", flush=True)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
