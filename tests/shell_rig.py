"""The program-driving part of the test rig for the whole of Zinnetar: the
real zinnetar.exe started under the rig (tests/rig.py), by default on a
desktop with a window manager as users run it, looked at through fast screen
grabs, the helper program shell_probe.exe and the recording of the sound
sink, and driven only through the X server's mouse and keyboard, as a user
would. Also here: what a frame must look like, the one way to press Play
and judge what was heard (play_and_check, through sound_judge.py), and the
steps of use that the whole-program tests, the soak and the benchmarks
share."""
import re
import struct
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from audio_recording import play_recorded, quiet_recorded
from facts import (AXIS_X, AXIS_Y, BIN, CLOSE_MARK, DIALOG_TITLE, FILE_SCALE, NEXT_FACE, OUTLINE_ELLIPSES,
                   OUTLINE_POLYGON, PLAY_FACE, RATE, SAVE_LABEL, SKIN_HEIGHT, SKIN_PATH, SOUNDED_FRAMES, TRACE_X,
                   TRACE_Y, WAV_SIZE, WINDOW_HEIGHT, WINDOW_LEFT, WINDOW_TITLE, WINDOW_TOP, WINDOW_WIDTH,
                   is_trace_colour)
from report import check, require, stop
from rig import Rig, proc_stat, read_recording, wait_for, windows_path
from sound_judge import judge_losses, judge_play

BACKDROP_COLOUR = (0, 0, 255)           # what shell_probe's backdrop shows
ROOT_COLOUR = (0, 0, 0)                 # the rig's X server draws its root black

CLOSE_LIMIT = 1.0                       # seconds from the close press to the end of the process
NEW_TRACE_WAIT = 5.0                    # seconds a new trace is waited for after Next!
PROBE_LIMIT = 60                        # seconds for shell_probe.exe to report

# Without a window manager Wine waits two seconds for one whenever it hides
# a window it has handed to the manager; on a bare X server the program is
# run as unmanaged, as Wine would be told on such a machine.
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\zinnetar.exe\X11 Driver"


# --- what a frame must look like --------------------------------------------

def skin_pixels():
    """The skin bitmap as rows of RGB, SKIN_HEIGHT x WINDOW_WIDTH x 3."""
    return np.asarray(Image.open(SKIN_PATH).convert("RGB"), dtype=np.int16)


def outline_masks(margin=2):
    """(surely_inside, surely_outside): boolean masks of the 400 x 300 window,
    the outline drawn independently of the program and shrunk or grown by
    margin pixels so that how exactly GDI rounds the edges does not matter."""
    # Drawn with a border around it, so that the window's own edge does not
    # count as inside when the outline is shrunk.
    pad = margin + 1
    image = Image.new("L", (WINDOW_WIDTH + 2 * pad, WINDOW_HEIGHT + 2 * pad), 0)
    draw = ImageDraw.Draw(image)
    draw.polygon([(x + pad, y + pad) for x, y in OUTLINE_POLYGON], fill=255)
    for left, top, right, bottom in OUTLINE_ELLIPSES:
        draw.ellipse((left + pad, top + pad, right - 1 + pad, bottom - 1 + pad), fill=255)
    size = 2 * margin + 1
    inside = np.asarray(image.filter(ImageFilter.MinFilter(size)))[pad:-pad, pad:-pad] > 0
    outside = np.asarray(image.filter(ImageFilter.MaxFilter(size)))[pad:-pad, pad:-pad] == 0
    return inside, outside


SKIN = skin_pixels()
INSIDE, OUTSIDE = outline_masks()
ROWS = np.arange(WINDOW_HEIGHT)[:, None]
COLUMNS = np.arange(WINDOW_WIDTH)[None, :]


def trace_coloured(pixels):
    """Elementwise over an array of RGB pixels: a colour the trace (or the axis) may have."""
    return is_trace_colour(pixels[..., 0], pixels[..., 1], pixels[..., 2])


def trace_points(samples):
    """The 441 points (x, y) at which a sound of 44100 values in -1..1 is drawn."""
    return [(int(0.5 * a + TRACE_X[0]), int(60 * samples[100 * a] + AXIS_Y)) for a in range(441)]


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
    return bool(d.any() and not (d & ~on_axis).any() and trace_coloured(pixels[d]).all())


def differences_but_trace_colours(pixels, reference):
    """Where two frames of the flat trace differ (inside the outline), other
    than in the colours of the trace's segments, which every frame draws
    anew: an empty list when they are the same frame pixel for pixel."""
    segments = (ROWS == AXIS_Y) & (COLUMNS >= TRACE_X[0]) & (COLUMNS <= TRACE_X[1])
    problems = []
    differ = (pixels != reference).any(axis=2) & INSIDE & ~segments
    if differ.any():
        ys, xs = np.nonzero(differ)
        problems.append(f"{len(ys)} pixels differ, rows {ys.min()}..{ys.max()}, columns {xs.min()}..{xs.max()}")
    for name, frame in (("this frame", pixels), ("the reference", reference)):
        if not trace_coloured(frame[segments]).all():
            problems.append(f"the trace's segments of {name} hold colours the trace never has")
    return problems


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
    if not trace_coloured(pixels[d]).all():
        problems.append("drawn pixels in colours the trace never has: "
                        + str(np.unique(pixels[d][~trace_coloured(pixels[d])], axis=0)[:5].tolist()))
    return problems


def shows_changed_trace(pixels):
    return not trace_problems(pixels)


def trace_points_missing(pixels, file_values):
    """How many of the 439 inner points of the saved sound's trace are not
    drawn in the window (to within the one unit the file's scale may differ by)."""
    d = drawn(pixels)
    missing = 0
    for x, y in trace_points(file_values / FILE_SCALE)[1:440]:
        if not d[max(y - 1, 0):y + 2, x].any():
            missing += 1
    return missing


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
    (sound_judge.judge_play). Returns the frame range the sound takes, or
    None."""
    wait_for_play(recording, play.from_frame, timeout)
    left, right = read_recording(recording)
    return judge_play(rig, left, right, file_values, play.from_frame, len(left), name, play.press_span)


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
        if not rig.losses_to_judge:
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


def recording_frames(path):
    return Path(path).stat().st_size // 4 if Path(path).exists() else 0


def wait_for_frames(path, frames, timeout):
    return wait_for(lambda: recording_frames(path) >= frames, timeout)


def recorded_left(path, after_frame):
    """The left channel of a growing recording from frame after_frame on."""
    if recording_frames(path) <= after_frame:
        return np.zeros(0, dtype=np.int16)
    data = np.fromfile(path, dtype="<i2", offset=4 * after_frame)
    return data[:len(data) // 2 * 2:2]


def wait_for_sound(path, after_frame, timeout):
    """Polls a growing recording until a non-silent frame shows up after after_frame."""
    return wait_for(lambda: bool(np.any(recorded_left(path, after_frame))), timeout, interval=0.02)


# A Play is read from the recording no sooner than this after the press...
PLAY_RECORDED_S = 1.6
# ...and not before this much has followed the sound's last frame.
AFTER_SOUND_FRAMES = RATE // 10


def wait_for_play(path, played_from, timeout=10):
    """Waits until the recording holds the whole of a Play pressed when it
    held played_from frames: at least PLAY_RECORDED_S of it, and, once the
    sound has begun, a whole sound's frames after its first sounding frame
    and a little more. When the press reaches the program is up to the
    machine, and the sound server's buffer delays the sound on top of it,
    so a fixed wait may end before the sound does."""
    return wait_for(lambda: play_recorded(recorded_left(path, played_from), int(PLAY_RECORDED_S * RATE),
                                          SOUNDED_FRAMES, AFTER_SOUND_FRAMES), timeout)


def wait_for_quiet(path, after_frame, frames, timeout=10):
    """Waits until, from frame after_frame on, the recording holds at least
    frames frames after its last sounding frame: a sound that ends late
    under load is recorded to its end and the quiet after it."""
    return wait_for(lambda: quiet_recorded(recorded_left(path, after_frame), frames), timeout)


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
    desktop=False leaves the X server bare."""

    def __init__(self, display=True, pulse=True, desktop=True):
        super().__init__(display=display, pulse=pulse, window_manager="openbox" if display and desktop else None)
        self.bare = display and not desktop
        self.program = None
        self.launched_directly = True
        self.origin = (WINDOW_LEFT, WINDOW_TOP)
        self.underruns_explained = set()  # each server underrun explains one run of silence
        self.losses_to_judge = []         # plays heard with a stretch missing, judged by the next sound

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

    def close(self):
        # Before the rig's folder goes: a failure keeps the server's log. A
        # play with a stretch missing that no sound followed fails, as
        # nothing showed where its frames were lost.
        judge_losses(self, None)
        super().close()

    # --- the program -------------------------------------------------------

    def start_program(self, *launcher, exe=None, stderr=None):
        """Starts zinnetar.exe (the build's, or exe, from its own folder as
        a user who unpacked it starts it), through launcher if given (e.g.
        'start', '/min', '/unix', as a Windows shortcut would), and returns
        the monotonic time it was started. stderr: where Wine's own
        messages go."""
        started = time.monotonic()
        program = Path(exe) if exe else BIN / "zinnetar.exe"
        self.program = self._spawn(["wine", *launcher, str(program)], stderr=stderr,
                                   cwd=str(program.parent) if exe else None)
        self.launched_directly = not launcher
        self.origin = (WINDOW_LEFT, WINDOW_TOP)
        return started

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

    def start_backdrop(self):
        """A blue window of shell_probe's over the top-left of the screen; its
        output lists the presses it receives."""
        self.backdrop_log = self.tmp / "backdrop.log"
        with open(self.backdrop_log, "w") as log:
            self._spawn(["wine", str(BIN / "shell_probe.exe"), "backdrop"], stdout=log)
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
        """The window's 400 x 300 rectangle out of a screen grab."""
        screen = self.grab() if screen is None else screen
        left, top = self.origin if origin is None else origin
        return screen[top:top + WINDOW_HEIGHT, left:left + WINDOW_WIDTH]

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
        r = self.xdotool("mousemove", left + x, top + y, "click", "1")
        if r.returncode != 0:
            stop("rig: xdotool failed: " + r.stderr)

    def key(self, *keys):
        """Keys pressed and released one after another, as xdotool names
        them ("n", "ctrl+s", "BackSpace"), to the window with the focus."""
        r = self.xdotool("key", *keys)
        if r.returncode != 0:
            stop("rig: xdotool failed: " + r.stderr)

    def hold_key(self, key, seconds):
        """A key held down for seconds, so the X server repeats it as for a
        held key, then released."""
        r = self.xdotool("keydown", key)
        time.sleep(seconds)
        r2 = self.xdotool("keyup", key)
        if r.returncode != 0 or r2.returncode != 0:
            stop("rig: xdotool failed: " + r.stderr + r2.stderr)

    def drag(self, x, y, dx, dy, arrived):
        """Presses at client (x, y), moves the mouse by (dx, dy) in a few
        steps and releases once arrived() is true (or after a few seconds).
        The window manager moves the window only once Wine has asked it to,
        which on a busy machine can come after the last step: until the
        window has arrived, the mouse is moved away by a pixel and back, as
        a hand would, so the manager sees the pointer where it ends."""
        left, top = self.origin
        end = (left + x + dx, top + y + dy)
        self.xdotool("mousemove", left + x, top + y)
        self.xdotool("mousedown", "1")
        for step in range(1, 5):
            time.sleep(0.03)
            self.xdotool("mousemove", left + x + dx * step // 4, top + y + dy * step // 4)

        def nudged():
            if arrived():
                return True
            self.xdotool("mousemove", end[0] + 1, end[1])
            self.xdotool("mousemove", *end)
            return False
        wait_for(nudged, 5, interval=0.1)
        self.xdotool("mouseup", "1")

    def save_as(self, typed, opener=None):
        """Presses save... (or calls opener, another way of asking for the
        dialog), waits for the dialog, types the name typed and Return, as a
        user does: on a desktop without a click into the name field (the
        dialog must have put the keyboard focus there itself); on a bare X
        server, where focus is not reliable, after clicking into it and
        selecting what it proposes. dialog_shown_monotonic tells when the dialog
        was seen, by the monotonic clock."""
        if opener is None:
            self.press(*SAVE_LABEL)
        else:
            opener()
        require(self.find_window(DIALOG_TITLE, timeout=15), "save... showed no save dialog")
        self.dialog_shown_monotonic = time.monotonic()
        field = wait_for(lambda: self.probe("field", DIALOG_TITLE), 10, interval=0.1,
                         accept=lambda f: f.get("found") == 1 and (self.bare or f.get("focused") == 1))
        require(field, "the save dialog did not put the keyboard focus into its name field")
        if self.bare:
            self.xdotool("mousemove", field["x"], field["y"], "click", "1")
            self.xdotool("key", "End", "shift+Home")
        self.xdotool("type", "--delay", "10", typed)
        self.xdotool("key", "Return")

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
        wait_for(lambda: not self.find_window(DIALOG_TITLE, timeout=0.1), 10)
        return path

    # --- the sound ---------------------------------------------------------

    def sink_inputs(self):
        """The streams playing into the sink right now."""
        r = self.run(["pactl", "list", "sink-inputs", "short"])
        return [line for line in r.stdout.splitlines() if line.strip()]


# --- steps of use shared by the scripts -----------------------------------------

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
