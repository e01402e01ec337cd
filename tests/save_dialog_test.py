#!/usr/bin/python3
"""The save command with the real save dialog and message boxes, under Wine
and Xvfb: the probe program owns a window, holds a known sound and runs the
real runSaveCommand; this script types into the dialog like a user, answers
its questions, reads the boxes back and looks at the files on disk.

    ZINNETAR_BIN=build/win32/bin /usr/bin/python3 tests/save_dialog_test.py

The scenarios run in order in one program run, since each save proposes the
path of the one before."""
import os
import stat
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rig import Rig  # noqa: E402
from save_rig import (CANCEL_BUTTON, DIALOG_TITLE, FILE_NAME_FIELD, FILE_TYPES, FOLDER, Holder,  # noqa: E402
                      Probe, click, control, is_dialog, is_prompt, texts, type_file_name)

PROBE_TITLE = "Zinnetar save probe"
CANNOT_OPEN_CAPTION = "Can't open file"
CANNOT_OPEN_TEXT = "Brimo TONEHARBOR can't open this file.\nAccess denied or file is opened by another application."
CANNOT_WRITE_CAPTION = "Can't write file"
CANNOT_WRITE_TEXT = "The sample could not be written completely.\nNothing was saved."
WAV_SIZE = 44 + 88200
# Accents, a CJK pair, and two characters outside the Basic Multilingual
# Plane (surrogate pairs in UTF-16).
UNICODE_NAME = "Zinnetar ñandú 日本 \U0001D11E\U0001F3B5"
# Less room than one sound file.
SMALL_DISK = "size=40k"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def listing(folder):
    """Every file below folder with its bytes."""
    return {str(p.relative_to(folder)): (p.read_bytes() if p.is_file() else None) for p in sorted(folder.rglob("*"))}


class Scenarios:
    def __init__(self, rig, probe, saves, reference):
        self.rig = rig
        self.probe = probe
        self.saves = saves
        self.reference = reference

    # What every scenario relies on.

    def open_dialog(self):
        self.probe.start_save()
        assert self.rig.find_window(DIALOG_TITLE), "no X window titled like the save dialog"
        dialog = self.probe.wait_window(DIALOG_TITLE, is_dialog)
        assert dialog, "the save dialog did not come up"
        assert dialog["ownedByMain"], "the save dialog is not owned by the main window"
        assert not dialog["mainEnabled"], "the main window is not disabled while the dialog is up"
        return dialog

    def proposed_name(self, dialog):
        return control(dialog, "Edit", FILE_NAME_FIELD)["text"]

    def save_as(self, name):
        self.open_dialog()
        type_file_name(self.rig, self.probe, name)

    def returned(self):
        """What runSaveCommand returned, waiting for it; it must return."""
        result = self.probe.save_result()
        assert result is not None, "the save command did not return"
        return result

    def still_running(self):
        return self.probe.save_result(timeout=0.5) is None

    def prompt(self):
        prompt = self.probe.wait_window(DIALOG_TITLE, is_prompt)
        assert prompt, "no question before replacing an existing file"
        return prompt

    def cancel_dialog(self):
        dialog = self.probe.wait_window(DIALOG_TITLE, lambda w: is_dialog(w) and not self.prompt_up())
        assert dialog, "the save dialog is not back"
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))

    def prompt_up(self):
        return any(is_prompt(w) for w in self.probe.windows(DIALOG_TITLE))

    def error_box(self, caption, text):
        """Checks the modal error box with caption and text, then presses its OK."""
        assert self.rig.find_window(caption), f"no X window titled {caption!r}"
        box = self.probe.wait_window(caption)
        assert box, f"no box {caption!r} in the program"
        assert box["class"] == "#32770", box["class"]
        assert box["ownedByMain"], f"{caption!r} is not owned by the main window but by {box['ownerTitle']!r}"
        assert not box["mainEnabled"], f"the main window is not disabled while {caption!r} is up"
        assert [c["text"] for c in box["children"] if c["class"] == "Static" and c["visible"] and c["text"]] == [text], \
            f"box text {texts(box, 'Static')!r}"
        icons = [c.get("icon") for c in box["children"] if "icon" in c and c["visible"]]
        assert icons == ["error"], f"box icons {icons!r}"
        buttons = texts(box, "Button")
        assert buttons == ["OK"], f"box buttons {buttons!r}"
        assert self.still_running(), "the save command returned while its box was up"
        click(self.rig, control(box, "Button", text="OK"))

    def no_box_shown(self):
        titles = {w["title"] for w in self.probe.windows()}
        # A closed dialog can linger untitled while Wine waits for it to be unmapped.
        assert titles <= {PROBE_TITLE, ""}, f"windows after the save: {titles!r}"

    def assert_reference(self, path):
        assert path.is_file(), f"{path.name} was not saved"
        assert path.read_bytes() == self.reference, f"{path.name} is not the WAV of the sound"

    # The scenarios.

    def first_save_adds_the_extension(self):
        dialog = self.open_dialog()
        assert self.proposed_name(dialog) == "", f"first proposal {self.proposed_name(dialog)!r}"
        types = control(dialog, "ComboBox", FILE_TYPES)
        assert types["items"] == ["Windows PCM Mono 16-bit (*.wav)", "All Files (*.*)"], types["items"]
        assert types["text"] == "Windows PCM Mono 16-bit (*.wav)", types["text"]
        type_file_name(self.rig, self.probe, "first")
        assert self.returned() is True
        self.no_box_shown()
        self.assert_reference(self.saves / "first.wav")
        assert sorted(os.listdir(self.saves)) == ["first.wav"], os.listdir(self.saves)

    def next_save_proposes_the_last_path_and_cancel_does_nothing(self):
        chosen = windows_path(self.saves / "first.wav")
        assert self.probe.path() == chosen, f"path kept: {self.probe.path()!r}"
        before = listing(self.saves)
        dialog = self.open_dialog()
        assert self.proposed_name(dialog) == "first.wav", f"proposal {self.proposed_name(dialog)!r}"
        folder = control(dialog, "ComboBox", FOLDER)["text"]
        assert folder == self.saves.name, f"proposed folder {folder!r}"
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))
        assert self.returned() is False
        self.no_box_shown()
        assert listing(self.saves) == before, "cancel changed the disk"
        assert self.probe.path() == chosen, "cancel changed the kept path"

    def replacing_asks_first_and_no_keeps_the_file(self):
        old = self.saves / "old.wav"
        old.write_bytes(b"an older sound")
        self.save_as("old")
        prompt = self.prompt()
        assert sorted(texts(prompt, "Button")) == ["&No", "&Yes"], texts(prompt, "Button")
        assert old.read_bytes() == b"an older sound", "written before the question was answered"
        assert self.still_running()
        click(self.rig, control(prompt, "Button", text="&No"))
        self.cancel_dialog()
        assert self.returned() is False
        assert old.read_bytes() == b"an older sound", "No replaced the file"

    def replacing_with_yes_writes_the_sound(self):
        self.save_as("old")
        click(self.rig, control(self.prompt(), "Button", text="&Yes"))
        assert self.returned() is True
        self.assert_reference(self.saves / "old.wav")

    def file_held_by_another_program_cannot_be_opened(self):
        held = self.saves / "held.wav"
        held.write_bytes(b"a sound in use")
        holder = Holder(self.rig, windows_path(held))
        try:
            assert holder.held, f"rig: the holder could not open the file: {holder.state}"
            before = listing(self.saves)
            self.save_as("held.wav")
            click(self.rig, control(self.prompt(), "Button", text="&Yes"))
            self.error_box(CANNOT_OPEN_CAPTION, CANNOT_OPEN_TEXT)
            assert self.returned() is False
            assert listing(self.saves) == before, "the disk changed"
            assert self.probe.path() == windows_path(held), "the failed path was not kept"
        finally:
            holder.close()
        # The path stays in the buffer, so the next save proposes it again.
        dialog = self.open_dialog()
        assert self.proposed_name(dialog) == "held.wav", f"proposal {self.proposed_name(dialog)!r}"
        click(self.rig, control(dialog, "Button", CANCEL_BUTTON))
        assert self.returned() is False

    def missing_folder_cannot_be_opened(self):
        before = listing(self.saves)
        self.save_as(windows_path(self.saves / "missing" / "new"))
        self.error_box(CANNOT_OPEN_CAPTION, CANNOT_OPEN_TEXT)
        assert self.returned() is False
        assert listing(self.saves) == before, "the disk changed"

    def read_only_file_is_refused(self):
        locked = self.saves / "locked.wav"
        locked.write_bytes(b"a protected sound")
        locked.chmod(0o444)
        before = listing(self.saves)
        self.save_as(windows_path(locked))
        # This dialog does not turn the read-only file down itself: it only
        # asks about replacing it, and the command then refuses it.
        click(self.rig, control(self.prompt(), "Button", text="&Yes"))
        self.error_box(CANNOT_OPEN_CAPTION, CANNOT_OPEN_TEXT)
        assert self.returned() is False
        assert listing(self.saves) == before, "the read-only file changed"

    def full_device_shows_the_write_failure(self):
        # The dialog adds ".wav" to a name without an extension; a trailing
        # dot is an extension to it, and Windows drops it from the path.
        self.save_as("Z:\\dev\\full.")
        self.error_box(CANNOT_WRITE_CAPTION, CANNOT_WRITE_TEXT)
        assert self.returned() is False
        assert stat.S_ISCHR(os.stat("/dev/full").st_mode), "/dev/full is no longer the device"
        assert not Path("/dev/full.wav").exists(), "saved beside the device"

    def full_disk_shows_the_write_failure_and_leaves_no_file(self, small):
        self.save_as(windows_path(small / "big"))
        self.error_box(CANNOT_WRITE_CAPTION, CANNOT_WRITE_TEXT)
        assert self.returned() is False
        assert listing(small) == {}, f"left on the full disk: {list(listing(small))}"

    def unicode_name_is_kept_exactly(self):
        path = self.saves / (UNICODE_NAME + ".wav")
        self.save_as(windows_path(self.saves / UNICODE_NAME))
        assert self.returned() is True
        assert UNICODE_NAME + ".wav" in os.listdir(self.saves), os.listdir(self.saves)
        self.assert_reference(path)
        assert self.probe.path() == windows_path(path), f"path kept: {self.probe.path()!r}"


def mount_small_disk(rig, folder):
    folder.mkdir()
    r = rig.run(["mount", "-t", "tmpfs", "-o", SMALL_DISK, "tmpfs", str(folder)])
    return r.returncode == 0


def main():
    failed = False
    with Rig(display=True, pulse=False) as rig:
        saves = rig.tmp / "saves"
        saves.mkdir()
        small = rig.tmp / "small"
        small_mounted = False
        probe = None
        try:
            small_mounted = mount_small_disk(rig, small)
            probe = Probe(rig, saves, rig.tmp / "reference.wav")
            assert probe.reference_result == 0, f"the reference export failed: {probe.reference_result}"
            reference = (rig.tmp / "reference.wav").read_bytes()
            assert len(reference) == WAV_SIZE and reference[:4] == b"RIFF", "the reference is no WAV file"
            assert any(reference[44:]), "the known sound is silence"
            s = Scenarios(rig, probe, saves, reference)
            steps = [
                s.first_save_adds_the_extension,
                s.next_save_proposes_the_last_path_and_cancel_does_nothing,
                s.replacing_asks_first_and_no_keeps_the_file,
                s.replacing_with_yes_writes_the_sound,
                s.file_held_by_another_program_cannot_be_opened,
                s.missing_folder_cannot_be_opened,
                s.read_only_file_is_refused,
                s.full_device_shows_the_write_failure,
                s.unicode_name_is_kept_exactly,
            ]
            if small_mounted:
                def full_disk_shows_the_write_failure_and_leaves_no_file():
                    s.full_disk_shows_the_write_failure_and_leaves_no_file(small)
                steps.insert(-1, full_disk_shows_the_write_failure_and_leaves_no_file)
            else:
                print("skipped: the full-disk case (no tmpfs can be mounted here)")
            for step in steps:
                started = time.monotonic()
                try:
                    step()
                except AssertionError as e:
                    print(f"FAIL: {step.__name__}: {e}")
                    shot = Path(tempfile.gettempdir()) / "save_dialog_failure.png"
                    try:
                        print("screen at the failure:", rig.screenshot(shot))
                    except RuntimeError:
                        pass
                    failed = True
                    # Later scenarios start from this one's dialog state.
                    break
                print(f"ok: {step.__name__} ({time.monotonic() - started:.1f} s)")
        finally:
            if probe:
                probe.close()
            if small_mounted:
                # The dialog made the chosen folder Wine's current one.
                rig.stop_wine()
                subprocess.run(["umount", str(small)], capture_output=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
