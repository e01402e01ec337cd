"""Helpers for the whole-program tests of Zinnetar: the program started under
the rig (tests/rig.py), looked at through fast screenshots, the helper
program shell_probe.exe and the recording of the sound sink, and driven only
through the X server's mouse and keyboard, as a user would.

The geometry here (outline, faces, trace) is written out on its own, from
what the television is meant to look like, not taken from the program."""
import re
import struct
import subprocess
import time
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from rig import BIN, SOURCE, Rig, wait_until

WINDOW_LEFT, WINDOW_TOP = 100, 100      # where the window first appears
WINDOW_WIDTH, WINDOW_HEIGHT = 400, 300
SKIN_HEIGHT = 273

OUTLINE_POLYGON = [(0, 5), (6, 0), (392, 0), (399, 7), (399, 242), (391, 258),
                   (384, 258), (378, 267), (347, 267), (344, 272), (53, 272),
                   (51, 266), (28, 266), (4, 241)]
OUTLINE_ELLIPSES = [(3, 227, 36, 260), (20, 253, 42, 266),
                    (371, 253, 385, 268), (380, 234, 399, 259)]

# Presses, in client pixels of the window.
CLOSE_MARK = (373, 11)
CLOSE_MARK_FAR_CORNER = (390, 26)
NEXT_FACE = (306, 30)
PLAY_FACE = (350, 180)
SAVE_LABEL = (349, 243)
JUST_LEFT_OF_NEXT = (305, 30)
JUST_ABOVE_NEXT = (306, 29)

# The trace and the axis: where they may be drawn and in which colours.
AXIS_Y = 135
AXIS_X = (39, 273)                      # inclusive; the line ends before 274
TRACE_Y = (109, 160)                    # any generated sound stays in here
TRACE_RED, TRACE_GREEN, TRACE_BLUE = (0, 10), (50, 106), (0, 30)

BACKDROP_COLOUR = (0, 0, 255)           # what shell_probe's backdrop shows
DIALOG_TITLE = "Save sample as..."

LEADING_ZEROS = 200                     # a sound's first values may round to zero
ALIGNMENT_FRAMES = 2000                 # frames that must agree to place a sound
SAMPLE_COUNT = 44100
SOUNDED_FRAMES = 44099                  # s[1] .. s[44099]: s[0] is never sent
WAV_SIZE = 44 + 2 * SAMPLE_COUNT
RATE = 44100


def poll(produce, timeout, interval=0.05):
    """The first value of produce() that is not None within timeout seconds,
    else None (wait_until for values, such as pictures, that have no truth)."""
    deadline = time.monotonic() + timeout
    while True:
        value = produce()
        if value is not None:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def skin_pixels():
    """The skin bitmap as rows of RGB, SKIN_HEIGHT x WINDOW_WIDTH x 3."""
    return np.asarray(Image.open(SOURCE / "resources" / "skin.bmp").convert("RGB"), dtype=np.int16)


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


def is_trace_colour(pixels):
    """Elementwise: a colour the trace (or the axis) may have."""
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    return ((r >= TRACE_RED[0]) & (r <= TRACE_RED[1]) & (g >= TRACE_GREEN[0]) & (g <= TRACE_GREEN[1])
            & (b >= TRACE_BLUE[0]) & (b <= TRACE_BLUE[1]))


def trace_points(samples):
    """The 441 points (x, y) at which a sound of 44100 values in -1..1 is drawn."""
    return [(int(0.5 * a + 43), int(60 * samples[100 * a] + 135)) for a in range(441)]


# Without a window manager Wine waits two seconds for one whenever it hides a
# window it has handed to the manager, so closing would take two seconds
# here and no time on a desktop. For the program's runs under this rig, Wine
# is told that there is no manager to hand windows to.
SERVER_LATENCY_MS = 200
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\zinnetar.exe\X11 Driver"


class ShellRig(Rig):
    """The rig with the program's own helpers."""

    def __init__(self, display=True, pulse=True):
        super().__init__(display=display, pulse=pulse)
        # With the sound server's default buffering, Wine's stream into it
        # now and then loses a few milliseconds or gains a gap of silence
        # (about one sound in forty here, far from any refill of the ring);
        # with 200 ms none showed in 160 sounds. The program cannot tell.
        self.env["PULSE_LATENCY_MSEC"] = str(SERVER_LATENCY_MS)
        self.program = None
        self.origin = (WINDOW_LEFT, WINDOW_TOP)

    def __enter__(self):
        super().__enter__()
        try:
            r = self.run(["wine", "reg", "add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f"], timeout=120)
            if r.returncode != 0:
                raise RuntimeError("rig: could not set up Wine: " + r.stderr)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        self.run(["wine", "reg", "delete", UNMANAGED_KEY, "/f"], timeout=120)
        super().close()

    # --- the program -------------------------------------------------------

    def start_program(self, *launcher):
        """Starts zinnetar.exe (through launcher, e.g. 'start', '/min', if
        given) and returns the time it was started."""
        started = time.monotonic()
        if launcher:
            self.program = self._spawn(["wine", *launcher, str(BIN / "zinnetar.exe")])
        else:
            self.program = self.wine("zinnetar.exe")
        self.origin = (WINDOW_LEFT, WINDOW_TOP)
        return started

    def wait_exit(self, timeout):
        """The program's exit code, or None if it is still running after timeout seconds."""
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def unix_pid(self):
        """The Linux process id of the running zinnetar.exe, or None."""
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                cmdline = (entry / "cmdline").read_bytes()
                environ = (entry / "environ").read_bytes()
            except OSError:
                continue
            if b"zinnetar.exe" in cmdline and b"WINEPREFIX=" in environ and \
                    ("DISPLAY=" + self.env.get("DISPLAY", "none")).encode() + b"\0" in environ:
                return int(entry.name)
        return None

    def probe(self, *args):
        """What shell_probe.exe reports (by default on the program's window),
        as a dict; found=0 when there is nothing to report on."""
        # Through a file, not a pipe: a wineserver the probe happens to start
        # would hold a pipe open long after the probe has ended.
        report = self.tmp / "probe.txt"
        with open(report, "w") as out:
            subprocess.run(["wine", str(BIN / "shell_probe.exe"), *(args or ["window"])], env=self.env,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, timeout=60)
        lines = report.read_text().strip().splitlines()
        return {k: int(v) for k, v in re.findall(r"(\w+)=(-?\d+)", lines[-1] if lines else "found=0")}

    def start_backdrop(self):
        """A blue window of shell_probe's over the top-left of the screen; its
        output lists the presses it receives."""
        self.backdrop_log = self.tmp / "backdrop.log"
        log = open(self.backdrop_log, "w")
        self._spawn(["wine", str(BIN / "shell_probe.exe"), "backdrop"], stdout=log)
        if not wait_until(lambda: "ready" in self.backdrop_log.read_text(), 20):
            raise RuntimeError("rig: the backdrop window did not come up")
        if not wait_until(lambda: self.pixel_at(10, 10) == BACKDROP_COLOUR, 10):
            raise RuntimeError("rig: the backdrop window is not on the screen")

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
            raise RuntimeError(f"rig: unexpected screen format, {bits_per_pixel} bits per pixel")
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

    def save_png(self, pixels, path):
        Image.fromarray(np.asarray(pixels, dtype=np.uint8)).save(path)

    # --- the mouse and the keyboard ----------------------------------------

    def press(self, x, y):
        """A click of the left button at client pixel (x, y) of the window."""
        left, top = self.origin
        r = self.xdotool("mousemove", left + x, top + y, "click", "1")
        if r.returncode != 0:
            raise RuntimeError("rig: xdotool failed: " + r.stderr)

    def drag(self, x, y, dx, dy):
        """Presses at client (x, y), moves the mouse by (dx, dy) in a few
        steps and releases."""
        left, top = self.origin
        self.xdotool("mousemove", left + x, top + y)
        self.xdotool("mousedown", "1")
        for step in range(1, 5):
            time.sleep(0.03)
            self.xdotool("mousemove", left + x + dx * step // 4, top + y + dy * step // 4)
        time.sleep(0.05)
        self.xdotool("mouseup", "1")

    def window_origin_on_screen(self):
        """The window's top-left corner as the X server has it."""
        window = self.find_window("Zinnetar", timeout=5)
        if not window:
            return None
        r = self.xdotool("getwindowgeometry", window)
        m = re.search(r"Position: (-?\d+),(-?\d+)", r.stdout)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def save_through_dialog(self, linux_path):
        """Presses save..., waits for the dialog, enters the path and saves;
        returns when the file has its full size. dialog_shown_at tells when
        the dialog was seen."""
        path = Path(linux_path)
        if path.exists():
            path.unlink()
        pressed = time.monotonic()
        self.press(*SAVE_LABEL)
        dialog = self.find_window(DIALOG_TITLE, timeout=15)
        if not dialog:
            raise AssertionError("save... showed no save dialog")
        self.dialog_shown_at = time.monotonic()
        self.dialog_took = self.dialog_shown_at - pressed
        field = self.probe("field", DIALOG_TITLE)
        if field.get("found") == 1:
            # Focus is not reliable without a window manager: click into the
            # name field, then replace whatever it proposes.
            self.xdotool("mousemove", field["x"], field["y"], "click", "1")
            self.xdotool("key", "End", "shift+Home")
        windows_path = "Z:" + str(path).replace("/", "\\")
        self.xdotool("type", "--delay", "10", windows_path)
        self.xdotool("key", "Return")
        if not wait_until(lambda: path.exists() and path.stat().st_size == WAV_SIZE, 15):
            raise AssertionError(f"save... wrote no full file at {path}")
        wait_until(lambda: not self.find_window(DIALOG_TITLE, timeout=0.1), 10)
        return path

    # --- the sound ---------------------------------------------------------

    def sink_inputs(self):
        """The streams playing into the sink right now."""
        r = self.run(["pactl", "list", "sink-inputs", "short"])
        return [line for line in r.stdout.splitlines() if line.strip()]


def read_recording(path):
    """A raw s16le stereo recording as (left, right) int arrays."""
    data = np.fromfile(path, dtype="<i2")
    data = data[:len(data) // 2 * 2].reshape(-1, 2).astype(np.int32)
    return data[:, 0], data[:, 1]


def read_wav_samples(path):
    """The 44100 sample values of a file save... wrote."""
    data = Path(path).read_bytes()
    assert len(data) == WAV_SIZE, f"{path}: {len(data)} bytes"
    return np.frombuffer(data, dtype="<i2", offset=44).astype(np.int32)


def find_sound(recording, file_values):
    """The frame of the recording at which the sound of the file starts (its
    s[1]), or None: the recording is silent before a sound, so the sound
    starts at its first non-zero frame, or a few frames before it where the
    sound's first values round to zero. (Cross-correlation would not do: a
    sound cut short matches itself shifted by whole periods of its tone.)"""
    sounding = np.flatnonzero(recording)
    if not len(sounding):
        return None
    first = int(sounding[0])
    for start in range(max(0, first - LEADING_ZEROS), first + 1):
        n = min(ALIGNMENT_FRAMES, len(recording) - start, SOUNDED_FRAMES)
        if sent_matches_file(recording[start:start + n], file_values[1:1 + n]).all():
            return start
    return None


def sent_matches_file(sent, file_values):
    """Elementwise: a value sent to the device, trunc(x * 32766), agrees
    with the value the file holds for the same sample, trunc(x * 32765)."""
    return (np.abs(sent - file_values) <= 1) & (sent * file_values >= 0)
