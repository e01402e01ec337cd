"""The program-driving part of the test rig for the whole of Zinnetar: the
real zinnetar.exe started under the rig (tests/rig.py), by default on a
desktop with a window manager as users run it, looked at through fast screen
grabs and the helper program shell_probe.exe, and driven only through the X
server's mouse and keyboard, as a user would: its processes, its X windows,
the mouse and the keyboard, and the save dialog typed into. Also here: the
one way to press Play and have the rig's judge judge what was heard
(play_and_check, through sound_judge.py), and the steps of use that the
whole-program tests, the soak and the benchmarks share. What a frame must
look like is judged in frame_judge.py, what a recording holds is read in
recordings.py."""
import re
import struct
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from PIL import Image

from facts import (AXIS_Y, BIN, CLOSE_LIMIT, CLOSE_MARK, DIALOG_TITLE, NEXT_FACE, PLAY_FACE, SAVE_LABEL,
                   SKIN_HEIGHT, TRACE_X, WAV_SIZE, WINDOW_HEIGHT, WINDOW_LEFT, WINDOW_TITLE, WINDOW_TOP, WINDOW_WIDTH,
                   MODEL_DPI, screen_edge, skin_size, window_size)
from frame_judge import OUTSIDE, drawn, outline_masks, shows_changed_trace, shows_flat_trace, trace_problems
from recordings import read_recording, recording_frames, wait_for_play
from report import check, require, stop
from rig import SCREEN_SIZE, Rig, proc_stat, wait_for, windows_path
from save_rig import type_into_name_field

BACKDROP_COLOUR = (0, 0, 255)           # what shell_probe's backdrop shows
ROOT_COLOUR = (0, 0, 0)                 # the rig's X server draws its root black

NEW_TRACE_WAIT = 5.0                    # seconds a new trace is waited for after Next!
PROBE_LIMIT = 60                        # seconds for shell_probe.exe to report

# Without a window manager Wine waits two seconds for one whenever it hides
# a window it has handed to the manager; on a bare X server the program is
# run as unmanaged, as Wine would be told on such a machine.
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\zinnetar.exe\X11 Driver"


# --- a Play, pressed and judged ------------------------------------------------

@dataclass
class Play:
    """A press on Play: the recording's length when it was pressed, and
    when: by the wall clock (Unix seconds, as the sound server's log is
    dated), just before the press and once it had been made, and by the
    monotonic clock just before it (for how long things took)."""
    from_frame: int
    pressed_unix: float
    pressed_monotonic: float
    press_returned_unix: float

    @property
    def press_span(self):
        return (self.pressed_unix, self.press_returned_unix)


def press_play(rig, recording, press=None):
    """Presses Play on the window (or calls press, another way to ask for
    a Play: a key, a screen reader) while recording; the Play to judge."""
    from_frame, pressed_unix, pressed_monotonic = recording_frames(recording), time.time(), time.monotonic()
    if press is None:
        rig.press(*PLAY_FACE)
    else:
        press()
    return Play(from_frame, pressed_unix, pressed_monotonic, time.time())


def judge_recorded_play(rig, recording, play, file_values, name, timeout=10):
    """Waits until the recording holds the whole of the Play (for timeout
    seconds at most), then judges the sound of file_values in it
    (the rig's judge's judge_play), whole or as it then stands. Returns the
    frame range the sound takes, or None."""
    if not wait_for_play(recording, play.from_frame, timeout):
        print(f"{name}: the recording held no whole play within {timeout} s; judged as it stands", flush=True)
    left, right = read_recording(recording)
    return rig.judge.judge_play(left, right, file_values, play.from_frame, len(left), name, play.press_span,
                                recording)


def play_and_check(rig, recording, file_values, name, press=None):
    """Presses Play (press as in press_play) and judges what the recording
    heard as the sound of file_values; the frame range it takes, or None."""
    return judge_recorded_play(rig, recording, press_play(rig, recording, press), file_values, name)


# Plays of the same sound, at most, that the end of a run adds for a play
# with a stretch missing that no sound has followed yet.
JUDGING_PLAYS = 3


def play_to_judge_losses(rig, recording, file_values, name):
    """At the end of a run, while a play with a stretch missing waits for a
    next sound: Play once more, the sound of file_values, each checked as
    any other. Returns the frame ranges they took."""
    heard = []
    for n in range(JUDGING_PLAYS):
        if not rig.judge.losses_to_judge:
            break
        span = play_and_check(rig, recording, file_values, f"{name} {n + 1}")
        if span:
            heard.append(span)
    return heard


def output_folder(name):
    """The folder beside the build's bin folder where a whole-program test
    keeps its recordings, saved files and pictures for a look afterwards."""
    folder = (BIN.parent / name).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def process_ended(pid):
    """Whether the Linux process pid has ended (gone, or a zombie)."""
    try:
        return proc_stat(pid)[0] == "Z"
    except OSError:
        return True


def process_reading(pid):
    """Resident memory (KiB), open descriptors and threads of a Linux process."""
    status = Path(f"/proc/{pid}/status").read_text()
    rss = int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmRSS:")))
    return {"rss": rss, "fds": len(list(Path(f"/proc/{pid}/fd").iterdir())),
            "threads": len(list(Path(f"/proc/{pid}/task").iterdir()))}


# --- the rig ------------------------------------------------------------------

class ShellRig(Rig):
    """The rig with the program's own helpers. desktop=True (the default)
    runs openbox on the rig's display, as users have a window manager;
    desktop=False leaves the X server bare. sound_server and screen as for
    Rig. origin is where the window's top-left stands on the screen, and
    shown_dpi the DPI it is drawn for (the rig's when the program started,
    until the program is told of another)."""

    def __init__(self, display=True, pulse=True, desktop=True, sound_server="pulseaudio", screen=SCREEN_SIZE):
        super().__init__(display=display, pulse=pulse, window_manager="openbox" if display and desktop else None,
                         sound_server=sound_server, screen=screen)
        self.bare = display and not desktop
        self.program = None
        self.launched_directly = True
        self.shown_dpi = self.dpi
        self.origin = (WINDOW_LEFT, WINDOW_TOP)

    def __enter__(self):
        super().__enter__()
        if self.bare:
            try:
                # Only in the rig's own prefix, which goes with the rig.
                r = self.run(["wine", "reg", "add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f"], timeout=120)
                if r.returncode != 0:
                    stop("rig: could not set up Wine: " + r.stderr)
            except BaseException:
                self.close()
                raise
        return self

    # --- the program -------------------------------------------------------

    def start_program(self, *launcher, exe=None, stderr=None, cwd=None, env=None):
        """Starts zinnetar.exe (the build's, or exe, from its own folder as
        a user who unpacked it starts it, or from the folder cwd), through
        launcher if given (e.g. 'start', '/min', '/unix', as a Windows
        shortcut would), and returns the monotonic time it was started.
        stderr: where Wine's own messages go; env: variables for this
        program's Wine alone, over the rig's (its DLL overrides, say)."""
        started = time.monotonic()
        program = Path(exe) if exe else BIN / "zinnetar.exe"
        if cwd is None and exe:
            cwd = program.parent
        self.program = self._spawn(["wine", *launcher, str(program)], stderr=stderr,
                                   cwd=str(cwd) if cwd else None, env=dict(self.env, **(env or {})))
        self.launched_directly = not launcher
        self.shown_dpi = self.dpi
        self.origin = (screen_edge(WINDOW_LEFT, self.dpi), screen_edge(WINDOW_TOP, self.dpi))
        return started

    def end_program(self):
        """Ends the program if it still runs, as a part that stopped may
        leave it, so that the next start is the only one."""
        if self.program is not None:
            self._end(self.program)

    def exit_code(self, timeout):
        """The program's exit code, or None if it is still running after
        timeout seconds (or was started through a launcher)."""
        try:
            return self.program.wait(timeout) if self.launched_directly else None
        except subprocess.TimeoutExpired:
            return None

    def unix_pid(self):
        """The Linux process id of the running zinnetar.exe, or None."""
        display = ("DISPLAY=" + self.env.get("DISPLAY", "none")).encode() + b"\0"
        prefix = ("WINEPREFIX=" + self.env["WINEPREFIX"]).encode() + b"\0"
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                program = (entry / "cmdline").read_bytes().split(b"\0")[0]
                environ = (entry / "environ").read_bytes()
            except OSError:
                continue
            if program.lower().endswith(b"zinnetar.exe") and prefix in environ and display in environ \
                    and not process_ended(int(entry.name)):
                return int(entry.name)
        return None

    def probe(self, *args):
        """What shell_probe.exe reports (by default on the program's window),
        as a dict; found=0 when there is nothing to report on."""
        code, output = self.wine_output("shell_probe.exe", *(args or ["window"]), timeout=PROBE_LIMIT)
        if code is None:
            stop(f"rig: shell_probe.exe did not end within {PROBE_LIMIT} s")
        lines = output.strip().splitlines()
        return {k: int(v) for k, v in re.findall(r"(\w+)=(-?\d+)", lines[-1] if lines else "found=0")}

    def start_backdrop(self, size=None):
        """A blue window of shell_probe's over the top-left of the screen
        (640 x 480, or size: width and height); its output lists the
        presses it receives."""
        self.backdrop_log = self.tmp / "backdrop.log"
        with open(self.backdrop_log, "w") as log:
            self._spawn(["wine", str(BIN / "shell_probe.exe"), "backdrop", *map(str, size or ())], stdout=log)
        if not wait_for(lambda: "ready" in self.backdrop_log.read_text(), 20):
            stop("rig: the backdrop window did not come up")
        if not wait_for(lambda: self.pixel_at(10, 10) == BACKDROP_COLOUR, 10):
            stop("rig: the backdrop window is not on the screen")

    def backdrop_presses(self):
        return [tuple(map(int, m)) for m in re.findall(r"press (-?\d+) (-?\d+)", self.backdrop_log.read_text())]

    # --- the screen --------------------------------------------------------

    def grab(self):
        """The whole screen as an H x W x 3 array (xwd is several times faster than import)."""
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True).stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask, colours = fields[14], fields[15], fields[16], fields[19]
        start = header_size + 12 * colours
        rows = np.frombuffer(data, dtype=np.uint8, count=height * bytes_per_line, offset=start)
        rows = rows.reshape(height, bytes_per_line)
        if bits_per_pixel not in (24, 32):
            stop(f"rig: unexpected screen format, {bits_per_pixel} bits per pixel")
        step = bits_per_pixel // 8
        cells = rows[:, :width * step].reshape(height, width, step).astype(np.uint32)
        order = range(step) if byte_order == 0 else reversed(range(step))
        raw = sum(cells[:, :, i] << (8 * n) for n, i in enumerate(order))

        def channel(mask):
            shift = (mask & -mask).bit_length() - 1
            return ((raw & mask) >> shift).astype(np.int16)
        return np.stack([channel(red_mask), channel(green_mask), channel(blue_mask)], axis=-1)

    def window_pixels(self, screen=None, origin=None):
        """The window's rectangle out of a screen grab: 400 x 300 model
        pixels at the DPI it is shown for."""
        screen = self.grab() if screen is None else screen
        left, top = self.origin if origin is None else origin
        width, height = window_size(self.shown_dpi)
        return screen[top:top + height, left:left + width]

    def pixel_at(self, x, y):
        return tuple(int(v) for v in self.grab()[y, x])

    # --- the X windows -----------------------------------------------------

    def window_id(self, title=WINDOW_TITLE, timeout=5):
        return self.find_window(title, timeout=timeout)

    def window_origin_on_screen(self, title=WINDOW_TITLE):
        """A window's top-left corner as the X server has it."""
        window = self.window_id(title)
        if not window:
            return None
        r = self.xdotool("getwindowgeometry", window)
        m = re.search(r"Position: (-?\d+),(-?\d+)", r.stdout)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def window_geometry(self, window):
        """(left, top, width, height) of an X window on the screen, or None."""
        r = self.run(["xwininfo", "-id", str(window)])
        m = re.search(r"-geometry (\d+)x(\d+)[+-](-?\d+)[+-](-?\d+)", r.stdout)
        left = re.search(r"Absolute upper-left X:\s+(-?\d+)", r.stdout)
        top = re.search(r"Absolute upper-left Y:\s+(-?\d+)", r.stdout)
        if not (m and left and top):
            return None
        return int(left.group(1)), int(top.group(1)), int(m.group(1)), int(m.group(2))

    def viewable(self, window):
        return "IsViewable" in self.run(["xwininfo", "-id", str(window)]).stdout

    def root_property(self, name):
        return self.run(["xprop", "-root", name]).stdout

    def active_window(self):
        """The window the window manager has given the focus, as an int, or None."""
        m = re.search(r"window id # (0x[0-9a-f]+)", self.root_property("_NET_ACTIVE_WINDOW"))
        return int(m.group(1), 16) if m else None

    def stacking(self):
        """The managed windows from bottom to top, as ints."""
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.root_property("_NET_CLIENT_LIST_STACKING"))]

    def window_state(self, window):
        """The X window's WM_STATE (Normal, Iconic, ...) and _NET_WM_STATE atoms."""
        out = self.run(["xprop", "-id", str(window), "WM_STATE", "_NET_WM_STATE"]).stdout
        state = re.search(r"window state: (\w+)", out)
        return (state.group(1) if state else None), re.findall(r"_NET_WM_STATE_\w+", out)

    # --- the mouse and the keyboard ----------------------------------------

    def press(self, x, y):
        """A click of the left button at client pixel (x, y) of the window."""
        left, top = self.origin
        self.click_at(left + x, top + y)

    def hold_key(self, key, seconds):
        """A key held down for seconds, so the X server repeats it as for a
        held key, then released."""
        self.send_input("keydown", key)
        # The hold is what is tested: how long the key is down decides how
        # often the X server repeats it, and nothing shows when to let go.
        time.sleep(seconds)
        self.send_input("keyup", key)

    def drag(self, x, y, dx, dy, arrived):
        """Presses at client (x, y), moves the mouse by (dx, dy) in a few
        steps and releases once arrived() is true (or after a few seconds).
        The window manager moves the window only once Wine has asked it to,
        which on a busy machine can come after the last step: until the
        window has arrived, the mouse is moved away by a pixel and back, as
        a hand would, so the manager sees the pointer where it ends. Returns
        whether the window had arrived before the release."""
        left, top = self.origin
        end = (left + x + dx, top + y + dy)
        self.send_input("mousemove", left + x, top + y)
        self.send_input("mousedown", "1")
        for step in range(1, 5):
            # The pace of a hand's move, which is what a drag is: there is
            # nothing to wait for between its steps.
            time.sleep(0.03)
            self.send_input("mousemove", left + x + dx * step // 4, top + y + dy * step // 4)

        def nudged():
            if arrived():
                return True
            self.send_input("mousemove", end[0] + 1, end[1])
            self.send_input("mousemove", *end)
            return False
        came = wait_for(nudged, 5, interval=0.1)
        self.send_input("mouseup", "1")
        return bool(came)

    def save_as(self, typed, opener=None):
        """Presses save... (or calls opener, another way of asking for the
        dialog), waits for the dialog, types the name typed over what it
        proposes and Return, as a user does (save_rig.type_into_name_field):
        on a desktop without a click into the name field (the dialog must
        have put the keyboard focus there itself); on a bare X server, where
        focus is not reliable, after clicking into it. dialog_shown_monotonic
        tells when the dialog was seen, by the monotonic clock."""
        if opener is None:
            self.press(*SAVE_LABEL)
        else:
            opener()
        require(self.find_window(DIALOG_TITLE, timeout=15), "save... showed no save dialog")
        self.dialog_shown_monotonic = time.monotonic()
        field = wait_for(lambda: self.probe("field", DIALOG_TITLE), 10, interval=0.1,
                         accept=lambda f: f.get("found") == 1 and (self.bare or f.get("focused") == 1))
        require(field, "the save dialog did not put the keyboard focus into its name field")
        problem = type_into_name_field(self, typed, lambda: (field["x"], field["y"]), click_first=self.bare)
        if problem:
            stop(problem)

    def save_through_dialog(self, linux_path, opener=None):
        """Saves to linux_path through the dialog (save_as, opener as there);
        returns when the file has its full size and the dialog is gone, or
        raises."""
        path = Path(linux_path)
        if path.exists():
            path.unlink()
        self.save_as(windows_path(path), opener)
        require(wait_for(lambda: path.exists() and path.stat().st_size == WAV_SIZE, 15),
                f"save... wrote no full file at {path}")
        require(wait_for(lambda: not self.find_window(DIALOG_TITLE, timeout=0.1), 10),
                f"the save dialog was still up after save... wrote {path}")
        return path


# --- steps of use shared by the scripts -----------------------------------------

def save_television(frame, path, dpi=MODEL_DPI):
    """The television as it stands on the screen at dpi (frame: the window's
    pixels), transparent around it where what lay behind it showed."""
    height = skin_size(dpi)[1]
    inside, _ = outline_masks(dpi=dpi)
    shown = np.asarray(frame[:height], dtype=np.uint8)
    picture = np.zeros((*shown.shape[:2], 4), dtype=np.uint8)
    picture[..., :3] = shown
    behind = ((shown == BACKDROP_COLOUR).all(axis=2) | (shown == ROOT_COLOUR).all(axis=2)) & ~inside[:height]
    picture[..., 3] = np.where(behind, 0, 255)
    path.parent.mkdir(parents=True, exist_ok=True)
    Image.fromarray(picture, "RGBA").save(path, optimize=True)


def wait_for_first_frame(rig, timeout=30):
    """The window's pixels once they show the skin with the flat trace, or None."""
    return wait_for(rig.window_pixels, timeout, interval=0.01, accept=shows_flat_trace)


def first_frame_and_outline(rig, behind):
    """A fresh start: the first frame at (100, 100), the window's place and
    its outline. behind: the colours that may show through outside the
    outline. Returns the frame, or None."""
    frame = wait_for_first_frame(rig)
    if not check(frame is not None, "the first frame (skin, flat trace on the axis) never showed at (100, 100)"):
        return None
    shown = rig.probe()
    check(shown.get("found") == 1 and (shown["left"], shown["top"], shown["right"], shown["bottom"]) ==
          (WINDOW_LEFT, WINDOW_TOP, WINDOW_LEFT + WINDOW_WIDTH, WINDOW_TOP + WINDOW_HEIGHT),
          f"the window is not the {WINDOW_WIDTH} x {WINDOW_HEIGHT} rectangle at ({WINDOW_LEFT}, {WINDOW_TOP}): {shown}")
    check(shown.get("visible") == 1 and shown.get("iconic") == 0, f"the window is not shown normally: {shown}")
    check(rig.window_origin_on_screen() == (WINDOW_LEFT, WINDOW_TOP), "the X window is not at (100, 100)")
    outline_shown(rig, frame, behind)
    return frame


def outline_shown(rig, frame, behind):
    """Checks that the frame (at rig.origin) shows the television's outline:
    a flat trace in more than one shade, what lies behind outside the
    outline, and an X window shaped to it."""
    # Flat: the trace's 220 columns on the axis row, in more than one shade.
    row = frame[AXIS_Y, TRACE_X[0]:TRACE_X[1] + 1]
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
                        rig.run(["xwininfo", "-shape", "-id", rig.window_id()]).stdout)
    check(extents and int(extents.group(1)) <= WINDOW_WIDTH and int(extents.group(2)) <= SKIN_HEIGHT,
          "the X window is not shaped to the outline")


def drag_moves_the_window(rig, point, delta, how):
    """A drag from client pixel point by delta (how, for the messages)
    moves the window exactly with the mouse, to the X server and to
    Windows; rig.origin follows it. Returns whether it moved."""
    expected = (rig.origin[0] + delta[0], rig.origin[1] + delta[1])
    if not rig.drag(*point, *delta, arrived=lambda: rig.window_origin_on_screen() == expected):
        print(f"{how}: the window had not arrived when the button was released", flush=True)
    moved = wait_for(lambda: rig.window_origin_on_screen() == expected, 5)
    check(moved, f"{how} by {delta} left the window at {rig.window_origin_on_screen()}, not {expected}")
    if moved:
        rig.origin = expected
    probe = rig.probe()
    check((probe.get("left"), probe.get("top")) == expected, f"Windows places the window at {probe} after {how}")
    return moved


def new_trace_after(rig, press, how, wait=NEW_TRACE_WAIT):
    """press() makes a new sound (Next!, a key, a screen reader's action):
    a new trace, judged as a frame with a generated sound's trace, differing
    from the one before. Returns (frame, pressed, seen): the frame, and by
    the monotonic clock the time just before the press and the time just
    after the screen grab that first showed it; or None. How soon it shows
    is for the benchmark (bench/shell_figures.py): when a busy machine lets
    Wine take the press is not the program's."""
    before = drawn(rig.window_pixels())
    pressed = time.monotonic()
    press()

    def new_trace():
        p = rig.window_pixels()
        return (p, time.monotonic()) if shows_changed_trace(p) and (drawn(p) != before).any() else None
    shown = wait_for(new_trace, wait, interval=0.005)
    if not check(shown is not None, f"{how} showed no new trace within {wait:.0f} s: "
                 + "; ".join(trace_problems(rig.window_pixels()))):
        return None
    frame, seen = shown
    return frame, pressed, seen


def next_makes_new_trace(rig):
    """Next! at (306, 30): a new trace, as new_trace_after gives it. Its
    pause is tested in shell_window."""
    return new_trace_after(rig, lambda: rig.press(*NEXT_FACE), "Next! at (306, 30)")


def closes(rig, point=CLOSE_MARK, close=None, how=None):
    """The close mark at point (or close(), another way to close, told as
    how) ends the program within CLOSE_LIMIT (with 0 when it was started
    directly), its sound stream going with it. Returns the seconds from the
    press to the end of the process."""
    how = how or f"the close mark at {point}"
    pid = rig.unix_pid()
    if not check(pid is not None, "the program's process cannot be found"):
        return None
    if rig.want_pulse:
        check(rig.sink_inputs(), "the program has no stream open on the sound server")
    pressed = time.monotonic()
    if close is None:
        rig.press(*point)
    else:
        close()
    ended = wait_for(lambda: process_ended(pid), 5, interval=0.005)
    elapsed = time.monotonic() - pressed
    check(ended, f"{how} did not end the program")
    check(elapsed <= CLOSE_LIMIT, f"{how} took {elapsed:.2f} s to end the program")
    if rig.launched_directly:
        code = rig.exit_code(5)
        check(code == 0, f"{how} ended the program with {code}")
    if rig.want_pulse:
        check(wait_for(lambda: not rig.sink_inputs(), 2), "the sound stream outlives the program")
    return elapsed
