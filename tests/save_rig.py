"""Helpers for driving the save command under the test rig: the probe
program that runs the real save command from its own window, the program
that holds a file open, the dialog's and boxes' controls, and the one way
a name is typed into the save dialog (type_into_name_field), for the save
probe's dialog and the program's alike."""
import json
import os
import queue
import re
import signal
import subprocess
import threading
import time

from facts import DIALOG_TITLE
from report import stop
from rig import wait_for

# Control ids of the dialog.
FILE_NAME_FIELD = 1148   # the edit control of the file-name box
FILE_TYPES = 1136        # the drop-down list of file types
FOLDER = 1137            # the drop-down list of the folder saved in
CANCEL_BUTTON = 2
ANSWER_TIMEOUT = 10


class WindowsProgram:
    """A Windows program under the rig's Wine with a line-by-line pipe to
    and from it; it ends when its input is closed, or by its process group."""

    def __init__(self, rig, exe, *args, cwd=None):
        self.process = rig.wine(exe, *args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, encoding="utf-8", bufsize=1)
        self.lines = queue.Queue()
        self.pending = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        with self.process.stdout as output:
            for line in output:
                self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def answer(self, word, timeout=ANSWER_TIMEOUT):
        """The rest of the first line not yet taken that starts with word; None
        if none came in time. Other lines stay for their own askers."""
        deadline = time.monotonic() + timeout
        while True:
            for i, line in enumerate(self.pending):
                if line == word or line.startswith(word + " "):
                    del self.pending[i]
                    return line[len(word) + 1:]
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                return None
            self.pending.append(line)

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()


class Probe(WindowsProgram):
    """save_probe: a window of its own that runs the real save command."""

    def __init__(self, rig, folder, reference):
        super().__init__(rig, "save_probe.exe", reference, cwd=folder)
        self.rig = rig
        ready = self.answer("ready", 30)
        if ready is None:
            stop("rig: the probe did not start")
        self.reference_result = int(ready)

    def start_save(self):
        self.send("save")

    def save_result(self, timeout=ANSWER_TIMEOUT):
        """True or False as runSaveCommand returned; None while it has not returned."""
        value = self.answer("saved", timeout)
        return None if value is None else value == "1"

    def path(self):
        self.send("path")
        units = self.answer("path")
        return bytes.fromhex(units or "").decode("utf-16-be")

    def current_folder(self):
        """The probe's current folder, as Windows names it."""
        self.send("cwd")
        units = self.answer("cwd")
        return bytes.fromhex(units or "").decode("utf-16-be")

    def plant(self, failure):
        """The next saves meet failure in the file calls ("short-write", or "nothing")."""
        self.send("plant " + failure)
        if self.answer("planted") != failure:
            stop(f"rig: the probe did not plant {failure!r}")

    def windows(self, title="*"):
        self.send("windows " + title)
        return json.loads(self.answer("windows"))

    def wait_window(self, title, has=lambda w: True, timeout=ANSWER_TIMEOUT):
        """The first visible window titled title for which has(window) holds."""
        def look():
            for w in self.windows(title):
                if has(w):
                    return w
            return None
        return wait_for(look, timeout, interval=0.2)

    def close(self):
        try:
            self.send("quit")
        except OSError:
            pass
        super().close()


class Holder(WindowsProgram):
    """save_holder: another Windows process that holds a file open without sharing."""

    def __init__(self, rig, path):
        super().__init__(rig, "save_holder.exe", path)
        self.state = self.answer("held", 30)
        self.held = self.state is not None


def control(window, cls, id=None, text=None):
    """The child control of class cls with the given id or text."""
    for c in window["children"]:
        if c["class"] == cls and (id is None or c["id"] == id) and (text is None or c["text"] == text) and c["visible"]:
            return c
    return None


def texts(window, cls):
    return [c["text"] for c in window["children"] if c["class"] == cls and c["visible"]]


def middle(c):
    """The screen point at the middle of a control."""
    left, top, right, bottom = c["rect"]
    return (left + right) // 2, (top + bottom) // 2


def click(rig, c):
    rig.click_at(*middle(c))


def is_prompt(window):
    """A box of the dialog's own (the overwrite question), not the dialog itself."""
    return control(window, "Edit", FILE_NAME_FIELD) is None


def is_dialog(window):
    return control(window, "Edit", FILE_NAME_FIELD) is not None


def field_text(probe):
    """The dialog's file name as it stands, or None when no dialog is up."""
    dialog = probe.wait_window(DIALOG_TITLE, is_dialog, timeout=1)
    return control(dialog, "Edit", FILE_NAME_FIELD)["text"] if dialog else None


def keys_for(rig, text):
    """Gives the rig's keyboard a key of its own for each character of text
    outside ASCII, as a user whose layout has them would type them. Without
    one, xdotool remaps a spare key code for each such character, and a busy
    Wine may read the key after the next remapping. Call it before Wine
    starts, which reads the keyboard map as it starts."""
    listed = rig.run(["xmodmap", "-pke"], check=True).stdout
    free = [int(m) for m in re.findall(r"^keycode\s+(\d+)\s*=\s*$", listed, re.M)]
    wanted = sorted({c for c in text if not c.isascii()})
    if len(free) < len(wanted):
        stop(f"rig: the keyboard has {len(free)} free keys, {len(wanted)} characters need one")
    for code, c in zip(free, wanted):
        rig.run(["xmodmap", "-e", f"keycode {code} = U{ord(c):04X}"], check=True)


def type_into_name_field(rig, name, field, shown=None, click_first=True, attempts=3):
    """Types name over what a save dialog's file-name field holds and
    presses Return, as a user does; None when done, else what went wrong.
    field(): the field's middle as a screen point, or None when no dialog
    is up. click_first: a click into the field first, where focus is not
    reliable (after another box closed, or on a bare X server); without it
    the dialog must have put the keyboard focus there itself. shown(): what
    the field shows, where the rig can read it; then the name is typed again
    while what it shows is not the name, up to attempts times: retyping is
    only for keystrokes lost on the way to the field."""
    text = None
    for _ in range(attempts if shown else 1):
        point = field()
        if point is None:
            return "no save dialog"
        if click_first:
            rig.click_at(*point)
        rig.key("End", "shift+Home", "BackSpace")
        rig.type_text(name)
        if shown is None or wait_for(lambda: shown() == name, 5, interval=0.2):
            rig.key("Return")
            return None
        text = shown()
    return f"rig: could not type {name!r} into the file name field (it shows {text!r})"


def type_file_name(rig, probe, name):
    """type_into_name_field on the dialog of the save probe, which reads
    what the field shows."""
    def field():
        dialog = probe.wait_window(DIALOG_TITLE, is_dialog)
        return middle(control(dialog, "Edit", FILE_NAME_FIELD)) if dialog else None
    return type_into_name_field(rig, name, field, shown=lambda: field_text(probe))
