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
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from PIL import Image

from facts import (BIN, CLOSE_LIMIT, CLOSE_MARK, DIALOG_TITLE, FACES, NEXT_FACE, PLAY_FACE, SAVE_LABEL,
                   SKIN_HEIGHT, WAV_SIZE, WINDOW_LEFT, WINDOW_TITLE, WINDOW_TOP, WINDOW_WIDTH, MODEL_DPI,
                   screen_box, screen_centre, screen_edge, skin_size, window_size)
from frame_judge import (flat_trace_problems, outline_masks, outline_problems, render_missing, scale_view,
                         skin_distance, skin_problems, trace_pixels, trace_problems)
from recordings import read_recording, recording_frames, wait_for_play
from report import check, keep, note, require, stop
# output_folder is the scripts' way to their run's folder.
from rig import SCREEN_SIZE, Rig, output_folder, proc_stat, wait_for, windows_path  # noqa: F401
from save_rig import type_into_name_field

BACKDROP_COLOUR = (0, 0, 255)           # what shell_probe's backdrop shows
ROOT_COLOUR = (0, 0, 0)                 # the rig's X server draws its root black

NEW_TRACE_WAIT = 5.0                    # seconds a new trace is waited for after Next!
FIRST_FRAME_WAIT = 30                   # seconds from the start to the first frame
# Seconds a frame with its trace is given to show the whole skin as well:
# Wine may copy a window's first picture to the screen in parts.
WHOLE_SKIN_WAIT = 2
PLACE_WAIT = 5                          # seconds Windows and the X server are given to agree on a place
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
        env: variables for this program's Wine alone, over the rig's (its
        DLL overrides, say). stderr: where Wine's own messages go; by
        default the file wine.log (numbered for each start) in the run's
        evidence folder (in the rig's folder without one), with what the
        program tells a debugger (OutputDebugString, which this Wine prints
        as a warning of its "seh" channel) among them where WINEDEBUG is the
        run command's -all: those lines come only when the program says
        something, or an exception is raised."""
        started = time.monotonic()
        program = Path(exe) if exe else BIN / "zinnetar.exe"
        if cwd is None and exe:
            cwd = program.parent
        env, log = dict(self.env, **(env or {})), None
        if stderr is None:
            log = keep("wine.log", b"") or self.tmp / f"wine.{len(self.wine_logs) + 1}.log"
            self.wine_logs.append(log)
            stderr = open(log, "ab")
            if env.get("WINEDEBUG") == "-all":
                env["WINEDEBUG"] = "-all,warn+seh"
        try:
            self.program = self._spawn(["wine", *launcher, str(program)], env=env, stderr=stderr,
                                       cwd=str(cwd) if cwd else None)
        finally:
            if log is not None:
                # The program has its own handle on it.
                stderr.close()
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


def model_point(point, dpi):
    """Client pixel (x, y) of the model as the screen pixel at the middle of its block at dpi."""
    return screen_centre(point[0], dpi), screen_centre(point[1], dpi)


def face_corners(name, dpi):
    """The screen pixels (client) of a face's top-left and bottom-right corners at dpi."""
    box = next(box for face, _, box in FACES if face == name)
    left, top, right, bottom = screen_box(box, dpi)
    return (left, top), (right, bottom)


def window_placed(rig, origin, how, wait=PLACE_WAIT):
    """The one judge of the window's place: it stands at origin (screen
    pixels) at its size at the DPI it is shown for, to Windows and to the X
    server alike, within wait seconds. Returns whether it does."""
    width, height = window_size(rig.shown_dpi)
    left, top = origin
    expected = (left, top, left + width, top + height)
    shown = wait_for(rig.probe, wait, accept=lambda p: (p.get("left"), p.get("top"), p.get("right"),
                                                        p.get("bottom")) == expected)
    windows = check(shown is not None, f"{how}, Windows has the window at {rig.probe()}, not the rectangle {expected}")
    geometry = wait_for(lambda: rig.window_geometry(rig.window_id()), wait,
                        accept=lambda g: g == (left, top, width, height))
    x = check(geometry is not None, f"{how}, the X server has the window at "
              f"{rig.window_geometry(rig.window_id())}, not {(left, top, width, height)}")
    return windows and x


def wait_for_first_frame(rig, timeout=FIRST_FRAME_WAIT):
    """The window's pixels once they show the skin with the flat trace (at
    the DPI it is shown for), or None."""
    return wait_for(rig.window_pixels, timeout, interval=0.01,
                    accept=lambda p: not flat_trace_problems(p, rig.shown_dpi))


def frame_shown(rig, behind, problems=None, how="started", wait=FIRST_FRAME_WAIT, figures=None):
    """The window's pixels once problems(frame) (by default the flat
    trace's, flat_trace_problems) finds nothing wrong at the DPI it is
    shown for; its skin judged (skin_problems, whose figures are noted in
    figures) and its outline (outline_shown, behind as there). None when
    no such frame showed: the last grab is kept and what was wrong with it
    reported."""
    dpi = rig.shown_dpi
    problems = problems or (lambda p: flat_trace_problems(p, dpi))
    frame = wait_for(rig.window_pixels, wait, interval=0.01, accept=lambda p: not problems(p))
    if frame is None:
        last = rig.window_pixels()
        kept = keep(f"failed_{dpi}.png", last)
        check(False, f"{how}, the window never showed its trace at {dpi} DPI: " + "; ".join(problems(last))
              + (f" (the last grab: {kept.name})" if kept else ""))
        outline_shown(rig, last, behind, how)
        return None
    if not render_missing(dpi):
        whole = wait_for(rig.window_pixels, WHOLE_SKIN_WAIT, interval=0.05,
                         accept=lambda p: not problems(p) and not skin_problems(p, dpi)[0])
        frame = frame if whole is None else whole
    skin_shown(frame, dpi, how, figures)
    outline_shown(rig, frame, behind, how)
    return frame


_renders_missing = set()


def skin_shown(frame, dpi, how, figures=None):
    """Judges the skin the frame shows at dpi (skin_problems), its figures
    noted in figures; a skin that cannot be had fails once for its DPI."""
    missing = render_missing(dpi)
    if missing:
        if dpi not in _renders_missing:
            _renders_missing.add(dpi)
            check(False, f"no skin to judge the window's against at {dpi} DPI: {missing}")
        return False
    problems, measured = skin_problems(frame, dpi)
    if figures is not None:
        note(figures, f"skin at {dpi} DPI {how} (pixels differing, mean difference; 1x stretched)", measured)
    if problems:
        keep(f"skin_{dpi}.png", frame)
    return check(not problems, f"{how}, the skin at {dpi} DPI is not the one it must be: " + "; ".join(problems))


def first_frame_and_outline(rig, behind, how="started", figures=None):
    """A fresh start: the first frame (frame_shown), the window shown
    normally at its place, (100, 100) scaled to the DPI it is shown for,
    and its outline. behind: the colours that may show through outside the
    outline. Returns the frame, or None."""
    frame = frame_shown(rig, behind, how=how, figures=figures)
    if frame is None:
        return None
    dpi = rig.shown_dpi
    window_placed(rig, (screen_edge(WINDOW_LEFT, dpi), screen_edge(WINDOW_TOP, dpi)), f"{how} at {dpi} DPI")
    shown = rig.probe()
    check(shown.get("visible") == 1 and shown.get("iconic") == 0, f"the window is not shown normally: {shown}")
    return frame


def outline_shown(rig, frame, behind, how="shown"):
    """Checks that the frame (at rig.origin) shows the television's outline
    at the DPI it is shown for: what lies behind (colours in behind) and
    only that outside the outline, and an X window shaped to it (its
    shape's extents those of the outline, within the 2 screen pixels the
    outline's edges are allowed)."""
    dpi = rig.shown_dpi
    problems = outline_problems(frame, dpi, behind)
    for x, y in [(1, 1), (2, 298)]:
        at = model_point((x, y), dpi)
        if frame.shape[0] > at[1] and frame.shape[1] > at[0] and tuple(frame[at[1], at[0]]) not in behind:
            problems.append(f"window pixel {at} does not show what lies behind")
    if problems:
        keep(f"outline_{dpi}.png", frame)
    check(not problems, f"{how}, the window's shape is not the outline at {dpi} DPI: " + "; ".join(problems))
    out = rig.run(["xwininfo", "-shape", "-id", rig.window_id()]).stdout
    extents = re.search(r"Window shape extents:\s+(\d+)x(\d+)", out)
    width, height = screen_edge(WINDOW_WIDTH - 1, dpi), screen_edge(SKIN_HEIGHT - 1, dpi)
    check(extents and abs(int(extents.group(1)) - width) <= 2 and abs(int(extents.group(2)) - height) <= 2,
          f"{how}, at {dpi} DPI the X window's shape is {extents.group(0) if extents else 'missing'}, "
          f"not the outline's {width}x{height}")


def drag_moves_the_window(rig, point, delta, how):
    """A drag from client pixel point by delta (how, for the messages)
    moves the window exactly with the mouse, to the X server and to
    Windows (window_placed), and it shows the same trace at its new place;
    rig.origin follows it. Returns whether it moved."""
    dpi = rig.shown_dpi
    shape = trace_pixels(rig.window_pixels(), dpi)
    expected = (rig.origin[0] + delta[0], rig.origin[1] + delta[1])
    if not rig.drag(*point, *delta, arrived=lambda: rig.window_origin_on_screen() == expected):
        print(f"{how}: the window had not arrived when the button was released", flush=True)
    moved = window_placed(rig, expected, f"{how} by {delta}")
    if moved:
        rig.origin = expected
    frame = wait_for(rig.window_pixels, 5, accept=lambda p: p.shape == shape.shape + (3,)
                     and (trace_pixels(p, dpi) == shape).all())
    if not check(frame is not None, f"after {how} the window does not show the same trace at its new place"):
        keep(f"dragged_{dpi}.png", rig.window_pixels())
    return moved


def new_trace_after(rig, press, how, wait=NEW_TRACE_WAIT):
    """press() makes a new sound (Next!, a key, a screen reader's action):
    a new trace at the DPI the window is shown for, judged as a frame with a
    generated sound's trace (trace_problems), differing from the one before,
    and nothing outside the trace band changed. Returns (frame, pressed,
    seen): the frame, and by the monotonic clock the time just before the
    press and the time just after the screen grab that first showed it; or
    None. How soon it shows is for the benchmark (bench/shell_figures.py):
    when a busy machine lets Wine take the press is not the program's."""
    dpi = rig.shown_dpi
    view = scale_view(dpi)
    earlier = rig.window_pixels()
    before = trace_pixels(earlier, dpi)
    pressed = time.monotonic()
    press()

    def new_trace():
        p = rig.window_pixels()
        return (p, time.monotonic()) if not trace_problems(p, dpi) and (trace_pixels(p, dpi) != before).any() \
            else None
    shown = wait_for(new_trace, wait, interval=0.005)
    if shown is None:
        last = rig.window_pixels()
        kept = keep(f"no_new_trace_{dpi}.png", last)
        check(False, f"{how} showed no new trace within {wait:.0f} s at {dpi} DPI: "
              + "; ".join(trace_problems(last, dpi)) + (f" (the last grab: {kept.name})" if kept else ""))
        return None
    frame, seen = shown
    differing, _ = skin_distance(frame, earlier, view)
    if not check(differing == 0, f"{how} at {dpi} DPI changed {differing} pixels outside the trace band"):
        keep("before_new_trace.png", earlier)
        keep("new_trace.png", frame)
    return frame, pressed, seen


def tell_dpi(rig, dpi, origin, size_off=(0, 0), how=""):
    """The program told of a new DPI as Windows tells a window that moved
    to another monitor: WM_DPICHANGED to dpi (sent by shell_probe),
    suggesting the window's rectangle at origin (its size at dpi, or that
    size_off larger); the window answered. The rig's steps then work at dpi."""
    width, height = window_size(dpi)
    left, top = origin
    answer = rig.probe("dpichanged", dpi, left, top, left + width + size_off[0], top + height + size_off[1])
    check(answer.get("answered") == 1, f"{how}: the window did not answer WM_DPICHANGED to {dpi}: {answer}")
    rig.shown_dpi = dpi
    rig.origin = origin


def next_makes_new_trace(rig):
    """Next! at (306, 30), at the middle of its block at the DPI the window
    is shown for: a new trace, as new_trace_after gives it. Its pause is
    tested in shell_window."""
    return new_trace_after(rig, lambda: rig.press(*model_point(NEXT_FACE, rig.shown_dpi)), "Next! at (306, 30)")


def closes(rig, point=None, close=None, how=None):
    """The close mark at point (client pixel; by default CLOSE_MARK at the
    middle of its block at the DPI the window is shown for), or close(),
    another way to close, told as how, ends the program within CLOSE_LIMIT
    (with 0 when it was started directly), its sound stream going with it.
    Returns the seconds from the press to the end of the process."""
    point = point or model_point(CLOSE_MARK, rig.shown_dpi)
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
