#!/usr/bin/python3
"""The program's keys, Back, the clipboard and the window's icon, on the real
zinnetar.exe under Wine as users run it, driven from outside through the X
server's keyboard and judged as the faces are: by the new trace, the sound
recorded at the sink against the file saved, the save dialog, a second
Windows program reading the clipboard, the icon the window manager holds and
the exit code. One start on a desktop (openbox), one on a bare X server,
where no window manager closes the window on Alt+F4. The plays by key are
judged by sound_judge.py, its excuses ("Wine's stream ran dry at the sound
server", "lost on the way to the device") not counted and listed in the
summary; a run with no play heard bit for bit fails.

    /usr/bin/python3 tests/shell_keys_test.py"""
import re
import sys
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import BIN, RATE, SOURCE, WAV_SIZE  # noqa: E402
from recordings import wait_for_frames  # noqa: E402
from report import check, finish, part, require, stop  # noqa: E402
from rig import wait_for, windows_path  # noqa: E402
from shell_rig import (BACKDROP_COLOUR, ROOT_COLOUR, ShellRig, first_frame_and_outline, new_trace_after,  # noqa: E402
                       output_folder, play_and_check, play_to_judge_losses, process_ended, wait_for_first_frame)
from sound_judge import read_wav_samples  # noqa: E402

ICON_PATH = SOURCE / "resources" / "zinnetar.ico"
# What the system asks of a window's icons under Wine: SM_CXICON and SM_CXSMICON.
ICON_SIZES = (32, 16)
HOLD_SECONDS = 1.5          # a key held this long repeats many times (the X server's delay is 660 ms)
FOCUS_WAIT = 5.0            # seconds for the window manager to give a window the focus
CLOSE_WAIT = 5.0            # seconds for a closing key to end the program
PROBE_LIMIT = 60            # seconds for clipboard_probe.exe to report
VK_N = 78                   # the virtual key a held N is reported with


def has_focus(rig, television):
    """Waits until the window manager has given the television the focus."""
    return check(wait_for(lambda: rig.active_window() == int(television), FOCUS_WAIT),
                 "the television does not have the keyboard focus")


def key_makes_new_trace(rig, key):
    """A key that makes a sound (N, Backspace): a new trace, judged as after
    Next!. Returns the frame, or None."""
    shown = new_trace_after(rig, lambda: rig.key(key), key)
    return shown and shown[0]


def save_by_key(rig, path):
    """Ctrl+S, then the dialog as for save...: the saved file's bytes."""
    return rig.save_through_dialog(path, opener=lambda: rig.key("ctrl+s")).read_bytes()


def icon_is_the_television(rig, television):
    """The window's _NET_WM_ICON, as openbox shows it in Alt+Tab and the
    window lists, holds the program's icon pixel for pixel in both sizes,
    not Wine's default."""
    out = rig.run(["xprop", "-id", str(television), "-notype", "32c", "_NET_WM_ICON"]).stdout
    if not check("=" in out, f"the window has no _NET_WM_ICON: {out.strip()}"):
        return
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    drawn_icon = Image.open(ICON_PATH)
    seen = []
    at = 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        argb = np.array(values[at + 2:at + 2 + width * height], dtype=np.uint32).reshape(height, width)
        at += 2 + width * height
        seen.append(width)
        got = np.stack([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24], axis=-1).astype(int)
        if not check((width, height) in drawn_icon.info["sizes"], f"the window's icon has a size of {width} x "
                     f"{height}, which the program's icon does not"):
            continue
        drawn_icon.size = (width, height)
        want = np.asarray(drawn_icon.convert("RGBA"), dtype=int)
        differ = int((got != want).any(axis=2).sum())
        check(differ == 0, f"{differ} of the {width * height} pixels of the window's {width} x {height} icon are not "
                           "the program's icon")
    check(sorted(seen) == sorted(ICON_SIZES), f"the window's icons are {seen} pixels wide, not {list(ICON_SIZES)}")


def repeats_reach_a_window(rig):
    """The rig's witness that a held key repeats: the backdrop window, given
    the focus by a click, is sent the held N's repeats marked as such.
    Returns how many came, after the first press."""
    rig.press(1, 1)
    if not wait_for(lambda: rig.active_window() != int(rig.window_id()), FOCUS_WAIT):
        stop("rig: a click on the backdrop did not give it the focus")
    rig.hold_key("n", HOLD_SECONDS)
    wait_for(lambda: f"key {VK_N} 0" in rig.backdrop_log.read_text(), 5)
    keys = re.findall(rf"key {VK_N} ([01])", rig.backdrop_log.read_text())
    if keys[:1] != ["0"] or keys.count("1") < 2:
        stop(f"rig: a held N did not repeat at a window of Wine's: {keys}")
    return keys.count("1")


def clipboard_holds(rig, out, saved_bytes, name):
    """A second Windows program reads the clipboard's CF_WAVE: the bytes of the file save... wrote."""
    pasted = out / f"{name}-pasted.wav"
    code, output = rig.wine_output("clipboard_probe.exe", windows_path(pasted), timeout=PROBE_LIMIT)
    if not check(code == 0, f"clipboard_probe.exe failed ({code}): {output.strip()}"):
        return
    report = dict(re.findall(r"(\w+)=(\d+)", output))
    if not check(report.get("found") == "1", f"after Ctrl+C the clipboard holds no CF_WAVE: {output.strip()}"):
        return
    check(report.get("size") == str(WAV_SIZE), f"the clipboard's CF_WAVE block is {report.get('size')} bytes, "
                                               f"not {WAV_SIZE}")
    got = pasted.read_bytes()
    if len(got) == len(saved_bytes):
        differ = np.flatnonzero(np.frombuffer(got, np.uint8) != np.frombuffer(saved_bytes, np.uint8))
        check(not len(differ), f"{name}: the clipboard's CF_WAVE differs from the saved file in {len(differ)} bytes, "
                               f"the first at {differ[:1].tolist()}")


def closes_by_key(rig, key):
    """A closing key ends the program with exit code 0, its sound stream going with it."""
    pid = rig.unix_pid()
    if not check(pid is not None, "the program's process cannot be found"):
        return
    rig.key(key)
    check(wait_for(lambda: process_ended(pid), CLOSE_WAIT, interval=0.01), f"{key} did not end the program")
    code = rig.exit_code(5)
    check(code == 0, f"{key} ended the program with {code}")
    if rig.want_pulse:
        check(wait_for(lambda: not rig.sink_inputs(), 2), f"after {key} the sound stream outlives the program")


def desktop_run(out):
    """On openbox: the icon; N and Ctrl+S as Next! and save...; Backspace
    back through the sounds and Next! after it; held N and Backspace acting
    once; Space and Enter heard; Ctrl+C read by another program; Esc."""
    with ShellRig(pulse=True) as rig:
        rig.start_backdrop()
        rig.start_program()
        if first_frame_and_outline(rig, [BACKDROP_COLOUR, ROOT_COLOUR]) is None:
            return
        television = rig.window_id()
        icon_is_the_television(rig, television)
        recording = out / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        # The window manager gives the new window the focus. (A click on the
        # set would pick it up to drag it, as a press anywhere but a face does.)
        if not has_focus(rig, television):
            return

        files = {}
        for name in ("first", "second"):
            if key_makes_new_trace(rig, "n") is None:
                return
            files[name] = save_by_key(rig, out / f"{name}.wav")
        check(files["first"] != files["second"], "two sounds made by N are the same")

        # Back makes the sound before again, bit for bit; at the oldest sound
        # a press does nothing (the save after it, handled after it, tells).
        if key_makes_new_trace(rig, "BackSpace") is None:
            return
        check(save_by_key(rig, out / "back.wav") == files["first"],
              "the file saved after Backspace is not the one saved before N")
        rig.key("BackSpace")
        check(save_by_key(rig, out / "oldest.wav") == files["first"],
              "Backspace at the oldest sound changed the sound")
        if key_makes_new_trace(rig, "n") is None:
            return
        files["third"] = save_by_key(rig, out / "third.wav")
        check(files["third"] not in (files["first"], files["second"]), "N after Backspace made a sound of the history")
        if key_makes_new_trace(rig, "BackSpace") is None:
            return
        check(save_by_key(rig, out / "before-third.wav") == files["second"],
              "Backspace after N did not go to the sound made before it")

        # Held keys: one new sound and one step back, however often the X
        # server repeats them; a Back after the held N lands on the sound
        # made just before it.
        repeats = repeats_reach_a_window(rig)
        rig.run(["wmctrl", "-i", "-a", hex(int(television))])
        if not has_focus(rig, television):
            return
        rig.hold_key("n", HOLD_SECONDS)
        if key_makes_new_trace(rig, "BackSpace") is None:
            return
        check(save_by_key(rig, out / "after-held-n.wav") == files["third"],
              f"a held N made more than one sound (the X server repeats it {repeats} times in {HOLD_SECONDS} s)")
        rig.hold_key("BackSpace", HOLD_SECONDS)
        shown = save_by_key(rig, out / "after-held-back.wav")
        check(shown == files["second"], "a held Backspace went back more than one sound")

        # Play and the copy are judged against the sound shown, whichever it is.
        saved = read_wav_samples(out / "after-held-back.wav")
        for key in ("space", "Return"):
            play_and_check(rig, recording, saved, f"{key} (Play)", press=lambda: rig.key(key))
        play_to_judge_losses(rig, recording, saved, "Play once more to judge a loss")
        rig.key("ctrl+c")
        clipboard_holds(rig, out, shown, "Ctrl+C")
        # The clipboard keeps its copy when the sound shown changes.
        if key_makes_new_trace(rig, "n") is not None:
            clipboard_holds(rig, out, shown, "Ctrl+C, then N")
        rig.stop_recording(recorder)
        closes_by_key(rig, "Escape")


def bare_run():
    """On a bare X server, where no window manager binds Alt+F4: the window's
    own default handling closes it, with exit code 0."""
    with ShellRig(pulse=False, desktop=False) as rig:
        rig.start_program()
        if not check(wait_for_first_frame(rig) is not None, "the first frame never showed on the bare X server"):
            return
        # The keys reach the window here at all: N makes a sound.
        if key_makes_new_trace(rig, "n") is None:
            return
        closes_by_key(rig, "alt+F4")


def main():
    out = output_folder("shell_keys")
    with part("the desktop run"):
        require((BIN / "clipboard_probe.exe").exists(), "rig: clipboard_probe.exe is not built")
        desktop_run(out)
    with part("the run on a bare X server"):
        bare_run()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
