#!/usr/bin/python3
"""The save command with the real save dialog and message boxes, under Wine
and Xvfb: the probe program owns a window, holds a known sound and runs the
real runSaveCommand; this script types into the dialog like a user, answers
its questions, reads the boxes back and looks at the files on disk.

    ZINNETAR_BIN=build/win32/bin /usr/bin/python3 tests/save_dialog_test.py

The scenarios run in order in one program run, since each save proposes the
path of the one before."""
import functools
import os
import stat
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import (CANNOT_OPEN_CAPTION, CANNOT_OPEN_TEXT, CANNOT_WRITE_CAPTION, CANNOT_WRITE_TEXT,  # noqa: E402
                   DIALOG_TITLE, NAME_TOO_LONG_CAPTION, NAME_TOO_LONG_TEXT, WAV_SIZE)
from report import Stopped, finish, keep, part, require, skipped  # noqa: E402
from rig import Rig, make_full_device, output_folder, windows_path  # noqa: E402
from save_rig import (CANCEL_BUTTON, FILE_NAME_FIELD, FILE_TYPES, FOLDER, Holder, Probe, click,  # noqa: E402
                      control, is_dialog, is_prompt, keys_for, texts, type_file_name)

PROBE_TITLE = "Zinnetar save probe"
# Accents, a CJK pair, and two characters outside the Basic Multilingual
# Plane (surrogate pairs in UTF-16).
UNICODE_NAME = "Zinnetar ñandú 日本 \U0001D11E\U0001F3B5"
# Less room than one sound file.
SMALL_DISK = "size=40k"
# The program's path buffer, terminator included.
PATH_CAPACITY = 260
# A chosen path this much longer than the buffer holds. Wine's dialog turns
# a path well beyond it down itself and stays open without a word (seen
# with 275 characters), and crashes on a typed name of about 280.
PATH_OVERSHOOT = 2
# Names Windows keeps for its devices: the dialog finds them "existing".
DEVICE_NAMES = ["nul", "com1.wav"]


def listing(folder):
    """Every file below folder with its bytes."""
    return {str(p.relative_to(folder)): (p.read_bytes() if p.is_file() else None) for p in sorted(folder.rglob("*"))}


class Scenarios:
    def __init__(self, rig, probe, saves, reference, small=None, device=None):
        self.rig = rig
        self.probe = probe
        self.saves = saves
        self.reference = reference
        self.small = small                # a mounted disk too small for a sound, or None
        self.device = device              # a full device of the rig's own, or None
        self.holders = []

    # What every scenario relies on.

    def open_dialog(self):
        self.probe.start_save()
        require(self.rig.find_window(DIALOG_TITLE), "no X window titled like the save dialog")
        dialog = self.probe.wait_window(DIALOG_TITLE, is_dialog)
        require(dialog, "the save dialog did not come up")
        require(dialog["ownedByMain"], "the save dialog is not owned by the main window")
        require(not dialog["mainEnabled"], "the main window is not disabled while the dialog is up")
        return dialog

    def proposed_name(self, dialog):
        return control(dialog, "Edit", FILE_NAME_FIELD)["text"]

    def save_as(self, name):
        self.open_dialog()
        problem = type_file_name(self.rig, self.probe, name)
        require(problem is None, problem)

    def returned_true(self):
        require(self.returned() is True, "the save command returned False where it saved")

    def returned_false(self):
        require(self.returned() is False, "the save command returned True where nothing was saved")

    def returned(self):
        """What runSaveCommand returned, waiting for it; it must return."""
        result = self.probe.save_result()
        require(result is not None, "the save command did not return")
        return result

    def still_running(self):
        return self.probe.save_result(timeout=0.5) is None

    def prompt(self):
        prompt = self.probe.wait_window(DIALOG_TITLE, is_prompt)
        require(prompt, "no question before replacing an existing file")
        return prompt

    def cancel_dialog(self):
        dialog = self.probe.wait_window(DIALOG_TITLE, lambda w: is_dialog(w) and not self.prompt_up())
        require(dialog, "the save dialog is not back")
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))

    def prompt_up(self):
        return any(is_prompt(w) for w in self.probe.windows(DIALOG_TITLE))

    def error_box(self, caption, text):
        """Checks the modal error box with caption and text, then presses its OK."""
        require(self.rig.find_window(caption), f"no X window titled {caption!r}")
        box = self.probe.wait_window(caption)
        require(box, f"no box {caption!r} in the program")
        require(box["class"] == "#32770", f"{caption!r} is a {box['class']!r} window, not a box")
        require(box["ownedByMain"], f"{caption!r} is not owned by the main window but by {box['ownerTitle']!r}")
        require(not box["mainEnabled"], f"the main window is not disabled while {caption!r} is up")
        require([c["text"] for c in box["children"] if c["class"] == "Static" and c["visible"] and c["text"]] == [text],
                f"box text {texts(box, 'Static')!r}")
        icons = [c.get("icon") for c in box["children"] if "icon" in c and c["visible"]]
        require(icons == ["error"], f"box icons {icons!r}")
        buttons = texts(box, "Button")
        require(buttons == ["OK"], f"box buttons {buttons!r}")
        require(self.still_running(), "the save command returned while its box was up")
        click(self.rig, control(box, "Button", text="OK"))

    def no_box_shown(self):
        titles = {w["title"] for w in self.probe.windows()}
        # A closed dialog can linger untitled while Wine waits for it to be unmapped.
        require(titles <= {PROBE_TITLE, ""}, f"windows after the save: {titles!r}")

    def require_reference(self, path):
        require(path.is_file(), f"{path.name} was not saved")
        require(path.read_bytes() == self.reference, f"{path.name} is not the WAV of the sound")

    # The scenarios.

    def first_save_adds_the_extension(self):
        dialog = self.open_dialog()
        require(self.proposed_name(dialog) == "", f"first proposal {self.proposed_name(dialog)!r}")
        types = control(dialog, "ComboBox", FILE_TYPES)
        require(types["items"] == ["Windows PCM Mono 16-bit (*.wav)", "All Files (*.*)"], f"file types {types['items']!r}")
        require(types["text"] == "Windows PCM Mono 16-bit (*.wav)", f"file type chosen {types['text']!r}")
        problem = type_file_name(self.rig, self.probe, "first")
        require(problem is None, problem)
        self.returned_true()
        self.no_box_shown()
        self.require_reference(self.saves / "first.wav")
        require(sorted(os.listdir(self.saves)) == ["first.wav"], f"files saved: {os.listdir(self.saves)}")

    def next_save_proposes_the_last_path_and_cancel_does_nothing(self):
        chosen = windows_path(self.saves / "first.wav")
        require(self.probe.path() == chosen, f"path kept: {self.probe.path()!r}")
        before = listing(self.saves)
        dialog = self.open_dialog()
        require(self.proposed_name(dialog) == "first.wav", f"proposal {self.proposed_name(dialog)!r}")
        folder = control(dialog, "ComboBox", FOLDER)["text"]
        require(folder == self.saves.name, f"proposed folder {folder!r}")
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))
        self.returned_false()
        self.no_box_shown()
        require(listing(self.saves) == before, "cancel changed the disk")
        require(self.probe.path() == chosen, "cancel changed the kept path")

    def replacing_asks_first_and_no_keeps_the_file(self):
        old = self.saves / "old.wav"
        old.write_bytes(b"an older sound")
        self.save_as("old")
        prompt = self.prompt()
        require(sorted(texts(prompt, "Button")) == ["&No", "&Yes"], f"question's buttons {texts(prompt, 'Button')!r}")
        require(old.read_bytes() == b"an older sound", "written before the question was answered")
        require(self.still_running(), "the save command returned while its question was up")
        click(self.rig, control(prompt, "Button", text="&No"))
        self.cancel_dialog()
        self.returned_false()
        require(old.read_bytes() == b"an older sound", "No replaced the file")

    def replacing_with_yes_writes_the_sound(self):
        self.save_as("old")
        click(self.rig, control(self.prompt(), "Button", text="&Yes"))
        self.returned_true()
        self.require_reference(self.saves / "old.wav")
        require(sorted(os.listdir(self.saves)) == ["first.wav", "old.wav"], f"files saved: {os.listdir(self.saves)}")

    def refused(self, refusal):
        """A save the command refuses (a row of REFUSALS): the name typed,
        Yes to replacing when the dialog asks, the command's box, False
        returned, the disk left as it was, and the path it keeps proposed
        by the next save."""
        kept_before = self.probe.path()
        try:
            typed = refusal.prepare(self)
            watched = refusal.watched(self)
            before = listing(watched)
            self.save_as(typed)
            if refusal.asks_to_replace:
                click(self.rig, control(self.prompt(), "Button", text="&Yes"))
            self.error_box(*refusal.box)
            self.returned_false()
            require(listing(watched) == before, f"{refusal.name}: the disk changed")
        finally:
            for holder in self.holders:
                holder.close()
            self.holders.clear()
        refusal.also(self)
        if refusal.kept is None:
            return
        kept = refusal.kept(self, kept_before)
        require(self.probe.path() == kept, f"{refusal.name}: path kept {self.probe.path()!r}, not {kept!r}")
        # The path stays in the buffer, so the next save proposes it.
        dialog = self.open_dialog()
        proposed = kept.rsplit("\\", 1)[-1]
        require(self.proposed_name(dialog) == proposed, f"{refusal.name}: proposal {self.proposed_name(dialog)!r}, "
                                                        f"not {proposed!r}")
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))
        self.returned_false()

    def hold(self, path):
        """path held open, without sharing, by another Windows process until
        the refusal is over."""
        holder = Holder(self.rig, windows_path(path))
        self.holders.append(holder)
        require(holder.held, f"rig: the holder could not open the file: {holder.state}")

    def unicode_name_is_kept_exactly(self):
        path = self.saves / (UNICODE_NAME + ".wav")
        self.save_as(windows_path(self.saves / UNICODE_NAME))
        self.returned_true()
        require(UNICODE_NAME + ".wav" in os.listdir(self.saves), f"files saved: {os.listdir(self.saves)}")
        self.require_reference(path)
        require(self.probe.path() == windows_path(path), f"path kept: {self.probe.path()!r}")

    def saving_elsewhere_leaves_the_current_folder(self):
        """A save into another folder leaves the program's current folder
        where it was (which Windows could otherwise neither delete nor
        eject), and the next dialog still opens where it saved."""
        started_in = self.probe.current_folder()
        require(started_in.rstrip("\\") == windows_path(self.saves), f"rig: the probe runs in {started_in!r}")
        elsewhere = self.rig.tmp / "elsewhere"
        elsewhere.mkdir()
        self.save_as(windows_path(elsewhere / "moved"))
        self.returned_true()
        self.require_reference(elsewhere / "moved.wav")
        now_in = self.probe.current_folder()
        require(now_in == started_in, f"the save made {now_in!r} the current folder, not {started_in!r}")
        dialog = self.open_dialog()
        folder = control(dialog, "ComboBox", FOLDER)["text"]
        require(folder == elsewhere.name, f"the next dialog opens in {folder!r}, not where it saved")
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))
        self.returned_false()
        require(self.probe.current_folder() == started_in, "a cancelled dialog changed the current folder")


# --- the saves the command refuses -------------------------------------------

@dataclass
class Refusal:
    """A save the command refuses. prepare(s) makes what the save meets and
    returns the name typed into the dialog; asks_to_replace: the dialog asks
    about an existing file first, and Yes is the answer; box: the command's
    box (caption, text); watched(s): the folder that must be left as it
    was; also(s): what more must hold afterwards; kept(s, before): the path
    the command keeps (before: the one it kept before the save), which the
    next save proposes, or None where nothing is asked of it; needs: the
    Scenarios' attribute ("device", "small") the row cannot run without."""
    name: str
    prepare: Callable
    asks_to_replace: bool
    box: tuple
    watched: Callable = lambda s: s.saves
    also: Callable = lambda s: None
    kept: Optional[Callable] = None
    needs: Optional[str] = None


def held_file(s):
    held = s.saves / "held.wav"
    held.write_bytes(b"a sound in use")
    s.hold(held)
    return "held.wav"


def name_too_long(s):
    folder = windows_path(s.saves) + "\\"
    return "b" * (PATH_CAPACITY + PATH_OVERSHOOT - len(folder) - len(".wav"))


def read_only_file(s):
    locked = s.saves / "locked.wav"
    locked.write_bytes(b"a protected sound")
    locked.chmod(0o444)
    return windows_path(locked)


def device_still_there(s):
    require(stat.S_ISCHR(os.stat(s.device).st_mode), f"{s.device} is no longer the device")
    require(not s.device.with_name(s.device.name + ".wav").exists(), "saved beside the device")


def nothing_left_on_the_small_disk(s):
    require(listing(s.small) == {}, f"left on the full disk: {list(listing(s.small))}")


# Someone else's sound, small enough for the small disk, whose room left is
# less than a whole new file.
OLDER_SOUND = b"RIFF" + bytes(range(256)) * 40


def older_sound_on_the_small_disk(s):
    (s.small / "older.wav").write_bytes(OLDER_SOUND)
    return windows_path(s.small / "older.wav")


def older_sound_and_a_planted_short_write(s):
    (s.saves / "older.wav").write_bytes(OLDER_SOUND)
    s.probe.plant("short-write")
    return windows_path(s.saves / "older.wav")


CANNOT_OPEN = (CANNOT_OPEN_CAPTION, CANNOT_OPEN_TEXT)
REFUSALS = [
    Refusal("a file held by another program", held_file, True, CANNOT_OPEN,
            kept=lambda s, before: windows_path(s.saves / "held.wav")),
    Refusal("a name too long for the path", name_too_long, False, (NAME_TOO_LONG_CAPTION, NAME_TOO_LONG_TEXT),
            kept=lambda s, before: before),
    Refusal("a folder that is not there", lambda s: windows_path(s.saves / "missing" / "new"), False, CANNOT_OPEN),
    # This dialog does not turn the read-only file down itself: it only asks
    # about replacing it, and the command then refuses it.
    Refusal("a read-only file", read_only_file, True, CANNOT_OPEN),
    *(Refusal(f"the device name {name!r}", lambda s, name=name: name, True, CANNOT_OPEN) for name in DEVICE_NAMES),
    # The dialog adds ".wav" to a name without an extension; a trailing dot
    # is an extension to it, and Windows drops it from the path.
    Refusal("a full device", lambda s: windows_path(s.device) + ".", False, CANNOT_OPEN,
            watched=lambda s: s.device.parent, also=device_still_there, needs="device"),
    Refusal("a disk too full for the sound", lambda s: windows_path(s.small / "big"), False,
            (CANNOT_WRITE_CAPTION, CANNOT_WRITE_TEXT), watched=lambda s: s.small, also=nothing_left_on_the_small_disk,
            needs="small"),
    # The sound goes to a file beside the old one first, so a write that
    # fails costs nothing: the old file stays byte for byte, with no file
    # of the save's own beside it.
    Refusal("replacing a file on a disk too full for the new one", older_sound_on_the_small_disk, True,
            (CANNOT_WRITE_CAPTION, CANNOT_WRITE_TEXT), watched=lambda s: s.small, needs="small"),
    Refusal("replacing a file with a write that fails halfway (planted)", older_sound_and_a_planted_short_write,
            True, (CANNOT_WRITE_CAPTION, CANNOT_WRITE_TEXT), also=lambda s: s.probe.plant("nothing")),
]


def mount_small_disk(rig, folder):
    folder.mkdir()
    r = rig.run(["mount", "-t", "tmpfs", "-o", SMALL_DISK, "tmpfs", str(folder)])
    return r.returncode == 0


def run_scenarios(rig, saves, small, small_mounted, device):
    probe = Probe(rig, saves, rig.tmp / "reference.wav")
    try:
        require(probe.reference_result == 0, f"the reference export failed: {probe.reference_result}")
        reference = (rig.tmp / "reference.wav").read_bytes()
        require(len(reference) == WAV_SIZE and reference[:4] == b"RIFF", "the reference is no WAV file")
        require(any(reference[44:]), "the known sound is silence")
        s = Scenarios(rig, probe, saves, reference, small if small_mounted else None, device)
        if not small_mounted:
            skipped("the full-disk case", "no tmpfs can be mounted here")
        steps = [(step.__name__, step) for step in (
            s.first_save_adds_the_extension,
            s.next_save_proposes_the_last_path_and_cancel_does_nothing,
            s.replacing_asks_first_and_no_keeps_the_file,
            s.replacing_with_yes_writes_the_sound)]
        steps += [(f"refused: {r.name}", functools.partial(s.refused, r))
                  for r in REFUSALS if r.needs is None or getattr(s, r.needs) is not None]
        steps.append(("unicode_name_is_kept_exactly", s.unicode_name_is_kept_exactly))
        # Last: the dialog opens in another folder from then on.
        steps.append(("saving_elsewhere_leaves_the_current_folder", s.saving_elsewhere_leaves_the_current_folder))
        for name, step in steps:
            started = time.monotonic()
            try:
                step()
            except Stopped:
                # A failed require() ends the scenarios: the later ones
                # start from this one's dialog state.
                print(f"stopped in {name}", flush=True)
                with part("the screen at the failure"):
                    print("screen at the failure:", keep("failure.png", rig.grab()), flush=True)
                return
            print(f"ok: {name} ({time.monotonic() - started:.1f} s)")
    finally:
        probe.close()


def save_dialog_run():
    """One program's window with the real save command, scenario by
    scenario, each starting from the dialog state the one before left."""
    with Rig(display=True, pulse=False) as rig:
        keys_for(rig, UNICODE_NAME)
        saves = rig.tmp / "saves"
        saves.mkdir()
        small = rig.tmp / "small"
        small_mounted = mount_small_disk(rig, small)
        (rig.tmp / "devices").mkdir()
        device, why = make_full_device(rig.tmp / "devices" / "full")
        if why:
            skipped("the full-device case", why)
        try:
            run_scenarios(rig, saves, small, small_mounted, device)
        finally:
            if small_mounted:
                # Nothing of Wine's may hold the disk when it is let go.
                rig.stop_wine()
                subprocess.run(["umount", str(small)], capture_output=True)


def main():
    output_folder("save_dialog")
    with part("the save dialog's scenarios"):
        save_dialog_run()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
