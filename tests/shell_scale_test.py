#!/usr/bin/python3
"""The whole program at every display scale: the real zinnetar.exe under
Wine on a desktop (openbox on an Xvfb screen large enough for the window at
3x, a PulseAudio null sink), started once at each DPI of SCALES, as Wine
sets a display scale (LogPixels, read as each process starts), and told of
a new DPI as Windows tells a window that moved to another monitor
(WM_DPICHANGED, sent by shell_probe). Model pixel m of the 400 x 300 window
covers screen pixels screen_edge(m) .. screen_edge(m + 1) - 1 (facts.py);
everything is judged in screen pixels, by the rig's steps and judges at
the DPI the window is shown for (shell_rig.py, frame_judge.py):

- where the window stands and how large it is, to Windows and the X server;
- its shape against the scaled outline, over a blue window of shell_probe's;
- its first frame against the skin carried for that scale (or make_skin's
  render, where it carries none) outside the trace band, and the flat
  trace in it;
- Next!, Play, save... and the close mark pressed at their faces' scaled
  corners, and drags from one screen pixel outside them; the keys N and
  Backspace; the saved sound's trace at the middle of its model pixels;
- a screen reader's boxes of the faces and its hit tests at their scaled
  corners and one screen pixel outside (accessible_reader.exe);
- a change from 96 to 192 DPI and back, one while the save dialog is up and
  one during a drag, then to 110, 400 and 72 DPI, which have no skin of
  their own.

With ZINNETAR_UPDATE_SCREENSHOT=1 the README's 200 % picture,
docs/screenshot-200.png, is replaced by the one taken at 192 DPI.

Every Play is judged by sound_judge.py, with its two excuses not counted
and listed in the summary: "Wine's stream ran dry at the sound server" and
"lost on the way to the device".

    /usr/bin/python3 tests/shell_scale_test.py"""
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import (DIALOG_TITLE, FACES, MODEL_DPI, RATE, SOURCE, WINDOW_LEFT, WINDOW_TOP,  # noqa: E402
                   model_pixel, screen_box, window_size)
from frame_judge import render_skins, scale_view, skin_distance, trace_points_missing, trace_stroke_faults  # noqa: E402
from recordings import wait_for_frames  # noqa: E402
from report import check, finish, keep, note, part, report_figures  # noqa: E402
from rig import wait_for  # noqa: E402
from screen_reader import hit_test, read_tree  # noqa: E402
from shell_rig import (BACKDROP_COLOUR, ROOT_COLOUR, ShellRig, closes, drag_moves_the_window,  # noqa: E402
                       face_corners, first_frame_and_outline, frame_shown, new_trace_after, output_folder,
                       play_and_check, play_to_judge_losses, save_television, tell_dpi, window_placed)
from sound_judge import read_wav_samples  # noqa: E402

# The display scales a user picks on Windows (100 % to 300 %): the three the
# program carries a skin for and two it scales one down for.
SCALES = (96, 120, 144, 192, 288)
# DPIs no skin is painted for, told to the running program: one below the
# 1x skin, one between 1x and 2x, one above the 3x skin.
OFF_SCALES = (110, 400, 72)
OFF_SCALE_PLACE = (20, 20)
# A hit test's answers as accessible_reader prints them: found (S_OK), or
# outside the window (S_FALSE) with VT_EMPTY, printed as -1000 - VT_EMPTY.
S_OK, S_FALSE = 0, 1
NOTHING_THERE = -1000
# Room for the window at 3x (1200 x 900 at (300, 300)) and a drag beside it,
# and at 400 DPI (1667 x 1250) at OFF_SCALE_PLACE.
SCREEN = (1760, 1320)
BEHIND = [BACKDROP_COLOUR, ROOT_COLOUR]
# The README shows the set at 200 % beside its 100 % picture.
README_PICTURE_DPI = 192
DRAG = (37, 23)                         # screen pixels a drag moves the window by

figures = {}


# --- places on the window at a DPI --------------------------------------------

def child_at(x, y, dpi):
    """The screen reader's child a press at client pixel (x, y) lands on at
    dpi: the face holding its model pixel, 0 for none."""
    mx, my = model_pixel(x, dpi), model_pixel(y, dpi)
    for number, (_, _, (left, top, right, bottom)) in enumerate(FACES, start=1):
        if left <= mx <= right and top <= my <= bottom:
            return number
    return 0


def screen_reader_sees_the_faces(rig, dpi):
    """The reader's client box is the window, each face's box its scaled
    face in screen pixels, and its hit test finds each face at the scaled
    corners and nothing of it one screen pixel outside them."""
    client, children, output = read_tree(rig)
    left, top = rig.origin
    width, height = window_size(dpi)
    check((client.get("left"), client.get("top"), client.get("width"), client.get("height")) ==
          (left, top, width, height), f"at {dpi} DPI the screen reader's client is at {client}, "
                                      f"the window at {(left, top, width, height)}")
    points = []
    for number, (name, _, box) in enumerate(FACES, start=1):
        x0, y0, x1, y1 = screen_box(box, dpi)
        child = next((c for c in children if c.get("child") == number), {})
        expected = (left + x0, top + y0, x1 - x0 + 1, y1 - y0 + 1)
        check((child.get("left"), child.get("top"), child.get("width"), child.get("height")) == expected,
              f"at {dpi} DPI {name} is said to lie at {child}, its face covers {expected}")
        points += [(x0, y0), (x1, y1), (x0 - 1, y0), (x0, y0 - 1), (x1 + 1, y1), (x1, y1 + 1)]
    found = hit_test(rig, [(left + x, top + y) for x, y in points])
    for x, y in points:
        at = (left + x, top + y)
        # A face may end at the window's edge (at 72 DPI Next! reaches the
        # last column): beyond it the window answers that nothing is there.
        within = 0 <= x < width and 0 <= y < height
        wanted = (child_at(x, y, dpi), S_OK) if within else (NOTHING_THERE, S_FALSE)
        check((found.get(at), found.get(at + ("result",))) == wanted,
              f"at {dpi} DPI the hit test at client pixel ({x}, {y}) found {found.get(at)} "
              f"(answer {found.get(at + ('result',))}), not {wanted[0]} (answer {wanted[1]})")


def saved_by_face(rig, dpi, path):
    """The sound saved to path through the dialog that save... opens, pressed
    at its face's bottom-right pixel at dpi: its sample values."""
    _, corner = face_corners("save...", dpi)
    return read_wav_samples(rig.save_through_dialog(path, opener=lambda: rig.press(*corner)))


# --- one start at each DPI ----------------------------------------------------

def scale_run(rig, dpi, recording, out):
    """One start at dpi: place, size, shape and first frame; the screen
    reader; the faces pressed at their scaled corners, drags from beside
    them, the keys; close at the close mark's far corner."""
    rig.set_dpi(dpi)
    started = rig.start_program()
    first = first_frame_and_outline(rig, BEHIND, figures=figures)
    if first is None:
        return None
    note(figures, f"start to first frame at {dpi} DPI (s)", round(time.monotonic() - started, 2))
    keep(f"first_{dpi}.png", first)
    screen_reader_sees_the_faces(rig, dpi)

    next_first, next_last = face_corners("Next!", dpi)
    play_first, _ = face_corners("Play", dpi)
    _, close_last = face_corners("Close", dpi)
    if new_trace_after(rig, lambda: rig.press(*next_first), "Next! at its face's top-left pixel") is None:
        return first
    if new_trace_after(rig, lambda: rig.press(*next_last), "Next! at its face's bottom-right pixel") is None:
        return first
    drag_moves_the_window(rig, (next_first[0] - 1, next_first[1]), DRAG, f"at {dpi} DPI a drag from one pixel left "
                                                                          f"of Next!")

    saved = saved_by_face(rig, dpi, out / f"saved_{dpi}.wav")
    missing = trace_points_missing(rig.window_pixels(), saved, dpi)
    check(missing == 0, f"at {dpi} DPI {missing} of the 439 inner trace points of the saved sound are not at the "
                        f"middle of their model pixels")
    faults = trace_stroke_faults(rig.window_pixels(), saved, dpi)
    check(faults == 0, f"at {dpi} DPI {faults} of the saved sound's 440 segments have a gap or are thinner than "
                       f"about a model pixel")
    play_and_check(rig, recording, saved, f"Play at its face's top-left pixel at {dpi} DPI",
                   press=lambda: rig.press(*play_first))
    play_to_judge_losses(rig, recording, saved, f"Play once more at {dpi} DPI to judge a loss")

    if new_trace_after(rig, lambda: rig.key("n"), "the key N") is not None:
        back = new_trace_after(rig, lambda: rig.key("BackSpace"), "the key Backspace")
        missing = trace_points_missing(back[0], saved, dpi) if back is not None else 439
        check(missing == 0, f"at {dpi} DPI Backspace did not bring back the saved sound's trace ({missing} points "
                            f"missing)")
    drag_moves_the_window(rig, (play_first[0], play_first[1] - 1), (-DRAG[0], -DRAG[1]),
                          f"at {dpi} DPI a drag from one pixel above Play")
    drag_moves_the_window(rig, (close_last[0] + 1, close_last[1]), DRAG,
                          f"at {dpi} DPI a drag from one pixel right of the close mark")
    shown = rig.window_pixels()
    keep(f"sound_{dpi}.png", shown)
    if dpi == README_PICTURE_DPI and os.environ.get("ZINNETAR_UPDATE_SCREENSHOT") == "1":
        save_television(shown, SOURCE / "docs" / "screenshot-200.png", dpi)
    keep(f"screen_{dpi}.png", rig.grab())
    closes(rig, close_last, how=f"the close mark's bottom-right pixel at {dpi} DPI")
    return first


# --- the program told of a new DPI ---------------------------------------------

def shown_after_change(rig, dpi, saved, how):
    """After a change to dpi: placed, shaped and drawn for dpi, the saved
    sound's trace at the middle of its model pixels there, each segment one
    stroke about a model pixel wide. Returns the frame."""
    window_placed(rig, rig.origin, how)

    def trace_misplaced(p):
        missing, faults = trace_points_missing(p, saved, dpi), trace_stroke_faults(p, saved, dpi)
        return ([f"{missing} trace points of the sound are not at their places"] if missing else []) + \
            ([f"{faults} of its segments have a gap or are thinner than about a model pixel"] if faults else [])
    return frame_shown(rig, BEHIND, trace_misplaced, how, wait=10, figures=figures)


def dpi_change_run(rig, out, first_at_96):
    """One start at 96 DPI, then told of 192 DPI at another place with a
    suggested size a little off (the program takes the place and its own
    size), and of 96 again; then of 192 while the save dialog is up, and of
    96 during a drag: each time placed, shaped and drawn anew, and
    answering."""
    rig.set_dpi(MODEL_DPI)
    rig.start_program()
    if frame_shown(rig, BEHIND, figures=figures) is None:
        return
    next_first, _ = face_corners("Next!", MODEL_DPI)
    if new_trace_after(rig, lambda: rig.press(*next_first), "Next!") is None:
        return
    saved = saved_by_face(rig, MODEL_DPI, out / "before_change.wav")

    how = "told of 192 DPI"
    tell_dpi(rig, 192, (60, 40), size_off=(7, 5), how=how)
    at_192 = shown_after_change(rig, 192, saved, how)
    if at_192 is not None:
        keep("told_192.png", at_192)
    screen_reader_sees_the_faces(rig, 192)
    next_first, _ = face_corners("Next!", 192)
    if new_trace_after(rig, lambda: rig.press(*next_first), "Next! after the change to 192 DPI") is None:
        return
    saved = saved_by_face(rig, 192, out / "at_192.wav")

    how = "told of 96 DPI again"
    tell_dpi(rig, MODEL_DPI, (WINDOW_LEFT, WINDOW_TOP), how=how)
    back = shown_after_change(rig, MODEL_DPI, saved, how)
    if back is not None and first_at_96 is not None:
        differing, mean = skin_distance(back, first_at_96, scale_view(MODEL_DPI))
        check(differing == 0, f"{how}, {differing} pixels outside the trace band differ from the first frame at 96 "
                              f"DPI (mean difference {mean:.2f})")
    screen_reader_sees_the_faces(rig, MODEL_DPI)

    # While the save dialog is up the window takes no input, but is told.
    how = "told of 192 DPI while the save dialog is up"
    _, save_last = face_corners("save...", MODEL_DPI)
    rig.press(*save_last)
    if check(rig.find_window(DIALOG_TITLE, timeout=15), "save... showed no save dialog"):
        tell_dpi(rig, 192, (80, 60), how=how)
        rig.key("Escape")
        check(wait_for(lambda: not rig.find_window(DIALOG_TITLE, timeout=0.1), 10),
              f"{how}: Escape did not close the save dialog")
    at_192 = shown_after_change(rig, 192, saved, how)
    next_first, _ = face_corners("Next!", 192)
    if new_trace_after(rig, lambda: rig.press(*next_first), f"Next! after being {how}") is None:
        return
    saved = saved_by_face(rig, 192, out / "after_dialog.wav")

    # During a drag the window is told of 96 DPI; the drag ends wherever
    # the window manager takes it, and the window is whole and answers.
    how = "told of 96 DPI during a drag"
    left, top = rig.origin
    start = (left + next_first[0] - 1, top + next_first[1])
    rig.send_input("mousemove", *start)
    rig.send_input("mousedown", "1")
    try:
        for step in range(1, 4):
            # The pace of a hand's move: there is nothing to wait for between its steps.
            time.sleep(0.03)
            rig.send_input("mousemove", start[0] + 10 * step, start[1] + 5 * step)
        tell_dpi(rig, MODEL_DPI, (left + 30, top + 15), how=how)
        for step in range(4, 7):
            time.sleep(0.03)
            rig.send_input("mousemove", start[0] + 10 * step, start[1] + 5 * step)
    finally:
        rig.send_input("mouseup", "1")
    shown = wait_for(rig.probe, 5, accept=lambda p: (p.get("right", 0) - p.get("left", 0),
                                                     p.get("bottom", 0) - p.get("top", 0)) == window_size(MODEL_DPI))
    if not check(shown is not None, f"{how}, the window is {rig.probe()}, not {window_size(MODEL_DPI)} large"):
        return
    rig.origin = (shown["left"], shown["top"])
    note(figures, "place after the change during a drag (suggested, taken)", [(left + 30, top + 15), rig.origin])
    frame = shown_after_change(rig, MODEL_DPI, saved, how)
    if frame is not None:
        keep("after_drag_change.png", frame)
    next_first, _ = face_corners("Next!", MODEL_DPI)
    if new_trace_after(rig, lambda: rig.press(*next_first), f"Next! after being {how}") is None:
        return
    saved = saved_by_face(rig, MODEL_DPI, out / "after_drag.wav")

    # DPIs with no skin of their own: drawn from the next larger one shrunk,
    # or the largest grown, placed, shaped and answering all the same.
    dpi = MODEL_DPI
    for dpi in OFF_SCALES:
        how = f"told of {dpi} DPI, which has no skin of its own"
        tell_dpi(rig, dpi, OFF_SCALE_PLACE, how=how)
        frame = shown_after_change(rig, dpi, saved, how)
        if frame is None:
            return
        keep(f"told_{dpi}.png", frame)
        screen_reader_sees_the_faces(rig, dpi)
    _, close_last = face_corners("Close", dpi)
    closes(rig, close_last, how=f"the close mark at {dpi} DPI")


def main():
    render_skins(SCALES + OFF_SCALES)
    out = output_folder("shell_scale")
    began = time.monotonic()
    with ShellRig(pulse=True, screen=SCREEN) as rig:
        rig.start_backdrop(SCREEN)
        recording = out / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        first_at_96 = None
        for dpi in SCALES:
            with part(f"the start at {dpi} DPI"):
                first = scale_run(rig, dpi, recording, out)
                if dpi == MODEL_DPI:
                    first_at_96 = first
            rig.end_program()
        with part("the start told of new DPIs"):
            dpi_change_run(rig, out, first_at_96)
        rig.end_program()
        rig.stop_recording(recorder)
    note(figures, "whole run (s)", round(time.monotonic() - began, 1))
    report_figures(figures)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
