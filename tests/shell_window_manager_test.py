#!/usr/bin/python3
"""The television as a window among the others, the real zinnetar.exe under
Wine driven from outside (shell_rig.py).

On a desktop (openbox): the window manager is told that the window may be
moved, minimised and closed, but neither resized nor maximised, and it
draws no frame round it; minimised by the window manager, as a taskbar
button or Win+M does, Windows has it minimised too, nothing of it shows, and
a sound played just before goes on to its end; restored, it shows its trace
again; a close from the window manager (wmctrl -c) ends it with 0, as the
close mark does.

On a bare X server, where nothing but Wine answers Alt+Space, the system
menu comes up as on Windows: its Minimise (N) minimises the window, the
taskbar's restore command brings it back drawn, and its Close (C) ends the
program with 0. Which items the menu holds is tested in shell_window.

The one Play is judged by sound_judge.py, with its two excuses not counted
and listed in the summary: "Wine's stream ran dry at the sound server" and
"lost on the way to the device".

    /usr/bin/python3 tests/shell_window_manager_test.py"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import PLAY_FACE, RATE  # noqa: E402
from frame_judge import drawn, shows_changed_trace  # noqa: E402
from recordings import wait_for_frames  # noqa: E402
from report import check, finish, part  # noqa: E402
from rig import wait_for  # noqa: E402
from shell_rig import (ROOT_COLOUR, ShellRig, closes, first_frame_and_outline, judge_recorded_play,  # noqa: E402
                       next_makes_new_trace, output_folder, play_to_judge_losses, press_play)
from sound_judge import read_wav_samples  # noqa: E402

# What a window may be asked to do, as Wine tells the window manager
# (_MOTIF_WM_HINTS: flags, functions, decorations, ...).
MWM_FUNCTION_BITS = {"resize": 2, "move": 4, "minimise": 8, "maximise": 16, "close": 32}
MWM_ALLOWED = {"move", "minimise", "close"}
# What the window manager then offers for it.
ALLOWED_ACTIONS = {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"}
REFUSED_ACTIONS = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}
STATE_WAIT = 10                         # seconds for Wine and the window manager to agree on a state


def x_property(rig, window, name):
    return rig.run(["xprop", "-id", str(window), name]).stdout


def window_managers_view(rig, window):
    """What the window manager is told of the window, and what it offers for it."""
    numbers = [int(n, 16) for n in re.findall(r"0x[0-9a-f]+", x_property(rig, window, "_MOTIF_WM_HINTS"))]
    if check(len(numbers) >= 3, f"Wine gave the window manager no _MOTIF_WM_HINTS: {numbers}"):
        functions, decorations = numbers[1], numbers[2]
        allowed = {name for name, bit in MWM_FUNCTION_BITS.items() if functions & bit}
        check(allowed == MWM_ALLOWED, f"the window manager is told the window may {sorted(allowed)}, "
                                      f"not {sorted(MWM_ALLOWED)}")
        check(decorations == 0, f"the window manager is asked to decorate the window ({decorations:#x})")
    actions = set(re.findall(r"_NET_WM_ACTION_\w+", x_property(rig, window, "_NET_WM_ALLOWED_ACTIONS")))
    check(ALLOWED_ACTIONS <= actions, f"the window manager does not offer {sorted(ALLOWED_ACTIONS - actions)}")
    check(not actions & REFUSED_ACTIONS, f"the window manager offers {sorted(actions & REFUSED_ACTIONS)}")
    extents = re.findall(r"\d+", x_property(rig, window, "_NET_FRAME_EXTENTS").partition("=")[2])
    check(extents == ["0"] * 4, f"the window manager frames the window: extents {extents}")


def minimised(rig, window, how):
    """Waits until Windows and, on a desktop, the window manager (window:
    the X window, None on a bare X server) have the window minimised."""
    shown = wait_for(rig.probe, STATE_WAIT, accept=lambda p: p.get("iconic") == 1)
    check(shown is not None, f"{how}, Windows does not have the window minimised: {rig.probe()}")
    if window is None:
        # Without a window manager Wine shows a minimised window as a short
        # bar at the screen's bottom left, as old Windows did.
        check(not rig.window_pixels().any(), f"{how}, something of the television still shows where it stood")
        return
    state = wait_for(lambda: rig.window_state(window), STATE_WAIT, accept=lambda s: s[0] == "Iconic")
    check(state is not None, f"{how}, the X server does not have the window iconic: {rig.window_state(window)}")
    check(not rig.grab().any(), f"{how}, something of the television still shows on the screen")


def restored_with_its_trace(rig, trace, how):
    """Waits until the window is back, not minimised, and shows the trace it showed before."""
    shown = wait_for(rig.probe, STATE_WAIT, accept=lambda p: (p.get("iconic"), p.get("visible")) == (0, 1))
    if not check(shown is not None, f"{how}, the window did not come back: {rig.probe()}"):
        return
    rig.origin = (shown["left"], shown["top"])
    frame = wait_for(rig.window_pixels, 5, accept=lambda p: shows_changed_trace(p) and (drawn(p) == trace).all())
    check(frame is not None, f"{how}, the window at {rig.origin} does not show the trace it showed before")


def desktop_run(out):
    with ShellRig(pulse=True) as rig:
        rig.start_program()
        if first_frame_and_outline(rig, [ROOT_COLOUR]) is None:
            return
        window = rig.window_id()
        window_managers_view(rig, window)
        if next_makes_new_trace(rig) is None:
            return
        trace = drawn(rig.window_pixels())
        saved = read_wav_samples(rig.save_through_dialog(out / "minimised.wav"))
        recording = out / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)

        # Minimised at once after Play, as a user who starts a sound and
        # puts the window away: the sound plays on to its end.
        def play_then_minimise():
            rig.press(*PLAY_FACE)
            rig.send_input("windowminimize", window)
        play = press_play(rig, recording, play_then_minimise)
        minimised(rig, window, "minimised by the window manager")
        judge_recorded_play(rig, recording, play, saved, "Play, then minimised")

        # Restored from the task list, as a user picks it there.
        rig.run(["wmctrl", "-i", "-a", hex(int(window))])
        restored_with_its_trace(rig, trace, "restored by the window manager")
        check(rig.window_state(window)[0] == "Normal", "restored, the desktop still has the window minimised")
        play_to_judge_losses(rig, recording, saved, "Play once more to judge a loss")
        rig.stop_recording(recorder)
        closes(rig, close=lambda: rig.run(["wmctrl", "-i", "-c", hex(int(window))]),
               how="a close from the window manager (wmctrl -c)")


def menu_shown(rig, how):
    return check(wait_for(lambda: rig.probe("menu"), 5, accept=lambda m: m.get("found") == 1) is not None,
                 f"{how} showed no system menu")


def system_menu_run():
    with ShellRig(pulse=False, desktop=False) as rig:
        rig.start_program()
        if first_frame_and_outline(rig, [ROOT_COLOUR]) is None or next_makes_new_trace(rig) is None:
            return
        trace = drawn(rig.window_pixels())
        rig.key("alt+space")
        if not menu_shown(rig, "Alt+Space"):
            return
        rig.key("n")
        minimised(rig, None, "Minimise in the system menu")
        check(rig.probe("menu").get("found") == 0, "the system menu stays open after Minimise")
        check(rig.probe("restore").get("found") == 1, "the window was gone before the restore command")
        restored_with_its_trace(rig, trace, "restored by the taskbar's command")
        rig.key("alt+space")
        if menu_shown(rig, "Alt+Space after a restore"):
            closes(rig, close=lambda: rig.key("c"), how="Close in the system menu (Alt+Space, C)")


def main():
    out = output_folder("shell_window_manager")
    with part("the desktop run"):
        desktop_run(out)
    with part("the system menu on a bare X server"):
        system_menu_run()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
