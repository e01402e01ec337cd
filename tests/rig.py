"""The test rig for the Windows program under Wine, used by every test and
benchmark script that runs Wine: its own X display (Xvfb), window manager
(openbox, when asked), sound server (PulseAudio, or PipeWire, with a null
sink to record from), its own copy of this checkout's Wine prefix, so that
its wineserver serves it alone, the recorder of the sink, and the Windows
programs it runs. Each script makes one Rig, and everything the rig
started ends with it, even when the script is killed. Each rig owns the
judge of the plays recorded under it (rig.judge, a sound_judge.Judge),
which has its last word when the rig closes.

Also here: the one wait (wait_for), Windows paths, a full device of a
test's own, and the rig's checked keyboard (key, type_text, click_at). A
rig that cannot come up stops the part of the test it was made in
(report.stop, "rig: ..."). What the recordings and the server's log hold
is read in recordings.py, the program's facts are in facts.py, the way to
fail and report in report.py. Importing it starts nothing."""
import errno
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import numpy as np
from PIL import Image

from facts import BIN, MODEL_DPI, RATE, SOURCE
from report import run_folder, stop
from sound_judge import Judge

WINE_ENV_SCRIPT = SOURCE / "tools" / "wine-env.sh"
SINK = "zinnetar_sink"
SCREEN_SIZE = (1024, 768)               # the rig's X screen unless a test asks for another
# Wine's display scale: the DPI every Windows program reads when it starts.
DPI_KEY = r"HKCU\Control Panel\Desktop"
DPI_VALUE = "LogPixels"
WINDOW_MANAGERS = (None, "openbox")
SOUND_SERVERS = ("pulseaudio", "pipewire")
RECORDER_LATENCY_MS = 200
# A timed recording dates its frames by when its chunks arrive, so its chunks
# must be short.
TIMED_RECORDER_LATENCY_MS = 20
RIG_FOLDER_PREFIX = "zinnetar-rig-"
SERVER_CLOCK_CLIENT = "zinnetar-rig-clock-"
SERVER_CLOCK_MARKS = 3
# --- small helpers ---------------------------------------------------------

def windows_path(path):
    """The path as a Windows program under Wine sees it (Z: is the Linux root)."""
    return "Z:" + str(path).replace("/", "\\")


FULL_DEVICE_NUMBERS = (1, 7)            # Linux's major and minor number of the full device


def make_full_device(path):
    """A full device of the test's own at path (as /dev/full: it opens, and
    every write fails for want of space), so that a save gone wrong can only
    harm this node, never the machine's /dev/full. Returns (path, None), or
    (None, why) where no such node can be made."""
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(*FULL_DEVICE_NUMBERS))
        with open(path, "wb", buffering=0) as f:
            f.write(b"x")
    except OSError as e:
        if e.errno == errno.ENOSPC:
            return path, None
        return None, f"no device node of its own here: {e.strerror}"
    return None, "the node made here takes writes"


def output_folder(name):
    """The run's evidence folder (report.run_folder) for the test name,
    beside the build's bin folder: where a test of the Windows program keeps
    its recordings, saved files and pictures and what a failing check
    judged. Emptied when the run first asks for it."""
    return run_folder(BIN.parent / name)


def wait_for(produce, timeout, interval=0.05, accept=bool):
    """The first value of produce() that accept() takes, polled every
    interval seconds for timeout seconds (monotonic), else None. accept is
    the value's truth by default; pass one for values that have none, such
    as pictures."""
    deadline = time.monotonic() + timeout
    while True:
        value = produce()
        if accept(value):
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Recording:
    """A recording of the sink in progress (Rig.record). A timed one is
    written by a thread of the script's, which notes in arrivals when each
    chunk came (wall-clock time, frames so far)."""

    def __init__(self, process, path, timed):
        self.process = process
        self.path = path
        self.arrivals = []
        self.reader = threading.Thread(target=self._read) if timed else None
        if self.reader:
            self.reader.start()

    def _read(self):
        total = 0
        with self.process.stdout as pipe, open(self.path, "wb") as out:
            while True:
                chunk = os.read(pipe.fileno(), 1 << 16)
                now = time.time()
                if not chunk:
                    return
                out.write(chunk)
                total += len(chunk)
                self.arrivals.append((now, total // 4))


def wine_settings():
    """The variables tools/wine-env.sh sets, as tools/run.sh gives them to
    users' Wine: the rig runs Wine with exactly these."""
    r = subprocess.run(["bash", "-c", '. "$1" >/dev/null && env -0', "wine-env", str(WINE_ENV_SCRIPT)],
                       capture_output=True, check=True)
    after = dict(item.split("=", 1) for item in r.stdout.decode().split("\0") if "=" in item)
    return {k: v for k, v in after.items() if os.environ.get(k) != v and k not in ("SHLVL", "_", "PWD", "OLDPWD")}


# --- the prefix copy ---------------------------------------------------------
# Wine reads the programs and libraries it installed in the prefix and never
# changes them; it rewrites the registry files at the top (by renaming new
# ones over them), and programs write below the users' folders. So the
# programs' folders are hard-linked to the template and everything else is
# copied: a copy costs a few megabytes and a fraction of a second instead of
# 589 MB.

LINKED_FOLDERS = ("drive_c/windows/", "drive_c/Program Files/")


def _linked(relative):
    return relative.as_posix().startswith(LINKED_FOLDERS)


def _prefix_place(folder, template):
    """Where a rig's prefix copy goes: in the rig's folder, or, when that is
    on another file system than the template (a /tmp in memory, say), where
    no hard link reaches, in a folder beside the template that the rig's
    folder links to."""
    if os.stat(folder).st_dev == os.stat(template).st_dev:
        return folder / "prefix"
    place = Path(tempfile.mkdtemp(prefix=RIG_FOLDER_PREFIX + "prefix-", dir=template.parent))
    (folder / "prefix").symlink_to(place)
    return place


def copy_prefix(template, copy):
    """A copy of the prefix template at copy that Wine can use as its own
    without changing a byte of the template."""
    template = Path(template)
    for folder, dirs, files in os.walk(template):
        here = Path(folder)
        into = copy / here.relative_to(template)
        into.mkdir(exist_ok=True)
        shutil.copystat(here, into)
        for name in dirs + files:
            source = here / name
            target = into / name
            relative = source.relative_to(template)
            if source.is_symlink():
                os.symlink(os.readlink(source), target)
                if name in dirs:
                    dirs.remove(name)
            elif name in files:
                if _linked(relative):
                    os.link(source, target)
                else:
                    shutil.copy2(source, target)
    # Wine updates an out-of-date prefix by rewriting its libraries in place,
    # which would write through the links into the template.
    (copy / ".update-timestamp").write_text("disable\n")
    # The template is the prefix users run the program in too, where
    # tools/run.sh (from the desktop's scale) and winecfg set the DPI Wine
    # draws at: every copy starts at Wine's default, whatever the user's
    # screen, and a test that wants another DPI sets it in its own copy.
    user_registry = copy / "user.reg"
    user_registry.write_bytes(without_desktop_dpi(user_registry.read_bytes()))


DESKTOP_KEY_LINE = b"[control panel\\\\desktop]"     # as a prefix's user.reg writes the key, lowered
DESKTOP_DPI_VALUE = b'"logpixels"='


def without_desktop_dpi(user_registry):
    """A prefix's user.reg (bytes) without LogPixels in HKCU\\Control Panel\\Desktop,
    the DPI Wine draws every program at, so that Wine takes its default."""
    kept, in_desktop_key = [], False
    for line in user_registry.splitlines(keepends=True):
        lowered = line.lower()
        if line.startswith(b"["):
            in_desktop_key = lowered.startswith(DESKTOP_KEY_LINE)
        elif in_desktop_key and lowered.startswith(DESKTOP_DPI_VALUE):
            continue
        kept.append(line)
    return b"".join(kept)


# --- cleaning up after a rig that was killed --------------------------------

def _alive(pid, started):
    """Whether the process pid that started at `started` (its start time in
    clock ticks, from /proc) still runs."""
    try:
        return _start_time(pid) == started
    except OSError:
        return False


def proc_stat(pid):
    """The fields of /proc/PID/stat after the command name, the state first
    (a name may hold spaces and parentheses, so it is cut at the last one)."""
    line = Path(f"/proc/{pid}/stat").read_text()
    return line[line.rindex(")") + 2:].split()


def _start_time(pid):
    return proc_stat(pid)[19]


def _unmount_below(folder):
    """Unmounts what a test mounted in the rig's folder (a small disk), so
    that removing the folder does not stop at it."""
    below = str(Path(folder).resolve()) + "/"
    try:
        mounts = [line.split()[1] for line in Path("/proc/self/mounts").read_text().splitlines()]
    except OSError:
        return
    for point in sorted((m for m in mounts if m.startswith(below)), reverse=True):
        subprocess.run(["umount", "-l", point], capture_output=True)


def _processes_of(folder):
    """The processes a rig started, found by the runtime folder every one of
    them has in its environment."""
    mark = b"\0XDG_RUNTIME_DIR=" + str(Path(folder) / "runtime").encode() + b"\0"
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit() and int(entry.name) != os.getpid():
            try:
                if mark in b"\0" + (entry / "environ").read_bytes():
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def _remove_folder(folder):
    """Removes a rig's folder with what is mounted in it and its prefix copy."""
    _unmount_below(folder)
    prefix = folder / "prefix"
    if prefix.is_symlink():
        shutil.rmtree(prefix.resolve(), ignore_errors=True)
    shutil.rmtree(folder, ignore_errors=True)


def _remove_rig_folder(folder):
    """Ends what a rig whose script died left running, and removes its folder."""
    prefix = (folder / "prefix").resolve()
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(prefix)), capture_output=True,
                   timeout=30)
    for pid in _processes_of(folder):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    _remove_folder(folder)


def _kill_groups(groups):
    for group in groups:
        try:
            os.killpg(group, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


def sweep_dead_rigs(parent):
    """Removes the folders of rigs whose script and watchdog are both gone."""
    for folder in Path(parent).glob(RIG_FOLDER_PREFIX + "*"):
        owners = folder / "owners"
        try:
            pairs = [line.split() for line in owners.read_text().splitlines() if line.strip()]
        except OSError:
            continue
        if pairs and not any(_alive(int(pid), started) for pid, started in pairs):
            _remove_rig_folder(folder)


def _watchdog(folder):
    """Run by the rig as a process of its own: reads the rig's process
    groups from stdin; when stdin ends without "done", the rig's script has
    died, so it kills those groups and the prefix's wineserver and removes
    the rig's folder. It forks once more so that it is nobody's child: CTest
    kills a timed-out test with its children."""
    if os.fork():
        os._exit(0)
    os.setsid()
    folder = Path(folder)
    with open(folder / "owners", "a") as owners:
        owners.write(f"{os.getpid()} {_start_time(os.getpid())}\n")
    groups = set()
    done = False
    for line in sys.stdin:
        word, _, value = line.strip().partition(" ")
        if word == "group":
            groups.add(int(value))
        elif word == "ended":
            groups.discard(int(value))
        elif word == "done":
            done = True
    if not done:
        _kill_groups(groups)
        _remove_rig_folder(folder)
    os._exit(0)


# --- the rig -----------------------------------------------------------------

class Rig:
    """with Rig(display=True, pulse=True) as rig: rig.env is the environment
    for wine and the X and sound tools, rig.tmp the rig's own folder.
    window_manager="openbox" runs openbox on the rig's display, as a user's
    desktop has one; sound_server says who serves pulse=True: PulseAudio
    itself, or PipeWire through pipewire-pulse. screen: the X screen's
    width and height. The Windows programs run at 96 DPI until set_dpi."""

    def __init__(self, display=True, pulse=False, window_manager=None, sound_server="pulseaudio",
                 screen=SCREEN_SIZE):
        if window_manager not in WINDOW_MANAGERS:
            raise ValueError(f"rig: no window manager {window_manager!r}; openbox or None")
        if window_manager and not display:
            raise ValueError("rig: a window manager needs the display")
        if sound_server not in SOUND_SERVERS:
            raise ValueError(f"rig: sound_server is one of {SOUND_SERVERS}, not {sound_server!r}")
        self.want_display = display
        self.screen = screen
        self.dpi = MODEL_DPI
        self.want_pulse = pulse
        self.window_manager = window_manager
        self.sound_server = sound_server
        self.judge = Judge(self)
        self.wine_logs = []                 # files holding Windows programs' output, for the evidence
        self.processes = []
        self._server_clock_marks = []
        self._watch = None
        parent = Path(tempfile.gettempdir())
        sweep_dead_rigs(parent)
        self.tmp = Path(tempfile.mkdtemp(prefix=RIG_FOLDER_PREFIX, dir=parent))
        (self.tmp / "owners").write_text(f"{os.getpid()} {_start_time(os.getpid())}\n")
        self._start_watchdog()
        self.env = dict(os.environ)
        try:
            self._prepare()
        except BaseException:
            self.close()
            raise

    def _prepare(self):
        self.env.update(wine_settings())
        template = Path(self.env["WINEPREFIX"])
        if not (template / "system.reg").is_file():
            stop(f"rig: no Wine prefix at {template}; run tools/setup.sh")
        self.template = template
        prefix = _prefix_place(self.tmp, template)
        copy_prefix(template, prefix)
        self.env["WINEPREFIX"] = str(prefix)
        # Wine's sound driver finds the sound server through these, so a run
        # without a server of its own must not reach somebody else's.
        runtime = self.tmp / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.env["HOME"] = str(self.tmp)
        for name in ("PULSE_SERVER", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    def _start_watchdog(self):
        read_end, self._watch = os.pipe()
        starter = subprocess.Popen([sys.executable, str(Path(__file__).resolve()), "watchdog", str(self.tmp)],
                                   stdin=read_end, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(read_end)
        starter.wait()

    def _tell_watchdog(self, line):
        if self._watch is not None:
            os.write(self._watch, (line + "\n").encode())

    def __enter__(self):
        try:
            if self.want_display:
                self._start_display()
            if self.window_manager:
                self._start_window_manager()
            if self.want_pulse and self.sound_server == "pipewire":
                self._start_pipewire()
            elif self.want_pulse:
                self._start_pulse()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _spawn(self, args, env=None, **kwargs):
        """Starts a process in a process group of its own, ended with the rig."""
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen(args, env=self.env if env is None else env, start_new_session=True, **kwargs)
        self.processes.append(p)
        self._tell_watchdog(f"group {p.pid}")
        return p

    def _spawn_logged(self, args, log, **kwargs):
        """_spawn with the process's output appended to the log file of that
        name in the rig's folder; the rig's own handle on it is closed at once."""
        with open(self.tmp / log, "a") as out:
            return self._spawn(args, stdout=out, stderr=subprocess.STDOUT, **kwargs)

    def _start_display(self):
        # A retry is for the rig only: an X server that did not come up.
        # -noreset: a desktop's X server lives as long as the session. One
        # that resets whenever its last client leaves forgets its keyboard
        # map, and refuses the clients that come while it starts over (a
        # fifth of them on a busy machine).
        for attempt in range(3):
            read_end, write_end = os.pipe()
            xvfb = self._spawn_logged(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                       "{}x{}x24".format(*self.screen), "-br",
                                       "-nolisten", "tcp", "-noreset"], f"xvfb{attempt}.log", pass_fds=(write_end,))
            os.close(write_end)
            with os.fdopen(read_end) as numbers:
                number = numbers.readline().strip()
            if number.isdigit():
                self.env["DISPLAY"] = f":{number}"
                if wait_for(lambda: xvfb.poll() is not None or self._display_answers(), 10) and xvfb.poll() is None:
                    return
            self._end(xvfb)
        stop("rig: no X display came up: " + (self.tmp / "xvfb2.log").read_text()[-2000:])

    def _display_answers(self):
        return subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, capture_output=True).returncode == 0

    def _start_window_manager(self):
        # Openbox as a user's desktop has it: its stock configuration (HOME is
        # the rig's folder, so nobody's own rc.xml is read) and no session
        # manager. It manages the screen once it has set the root's
        # _NET_SUPPORTING_WM_CHECK, which is what wmctrl -m reads.
        # A retry is for the rig only: once in a few dozen starts here
        # openbox could not open a display that had just answered.
        for attempt in range(3):
            wm = self._spawn_logged(["openbox", "--sm-disable"], f"openbox{attempt}.log")

            def managing():
                return wm.poll() is not None or "Openbox" in self.run(["wmctrl", "-m"]).stdout
            if wait_for(managing, 10) and wm.poll() is None:
                return
            display = "answers" if self._display_answers() else "does not answer"
            print(f"rig: openbox did not manage the screen (the display {display}):",
                  (self.tmp / f"openbox{attempt}.log").read_text()[-500:].strip(), flush=True)
            self._end(wm)
        stop("rig: openbox did not manage the screen in three tries")

    def _start_pulse(self):
        self._spawn_pulse()
        self._mark_server_clock()

    def _spawn_pulse(self):
        self.pulse = self._spawn_logged(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
             "--log-level=debug", "--log-time=1", f"--load=module-null-sink sink_name={SINK} rate={RATE}",
             "--load=module-native-protocol-unix"],
            "pulse.log")
        ok = wait_for(lambda: self.pulse.poll() is not None or subprocess.run(
            ["pactl", "info"], env=self.env, capture_output=True).returncode == 0, 10)
        if not ok or self.pulse.poll() is not None:
            stop("rig: PulseAudio did not come up: " + (self.tmp / "pulse.log").read_text()[-2000:])
        self.server_ready_unix = time.time()

    def _mark_server_clock(self):
        """Ties the seconds the server stamps its log with (since it started)
        to the wall clock: the server logs a client's end between the rig's
        two readings of the clock around that client's run. A few runs, as
        one of them may be slowed on a busy machine."""
        brackets = []
        for n in range(SERVER_CLOCK_MARKS):
            name = f"{SERVER_CLOCK_CLIENT}{n}"
            before = time.time()
            self.run(["pactl", f"--client-name={name}", "info"])
            brackets.append((name, before, time.time()))
        self._server_clock_marks = brackets

    def server_underruns(self):
        """recordings.server_underruns for this rig's sound server; None when
        its log says nothing either way (PipeWire logs no such lines)."""
        if not self.want_pulse or self.sound_server != "pulseaudio":
            return None
        from recordings import server_underruns   # it waits through this module's wait_for
        return server_underruns((self.tmp / "pulse.log").read_text(errors="replace"),
                                self._server_clock_marks)

    def server_logs(self):
        """The logs the rig's sound servers have written so far, of whichever
        server runs: PulseAudio's, one for each server (those before a
        restart numbered in order), or the one log of PipeWire's servers and
        their session bus."""
        before = sorted(self.tmp.glob("pulse.before-restart-*.log"), key=lambda p: int(p.stem.rsplit("-", 1)[1]))
        return before + [self.tmp / name for name in ("pulse.log", "pipewire.log") if (self.tmp / name).exists()]

    def logs(self):
        """Everything the rig has logged of the programs under it so far: the
        sound servers' logs and the Windows programs' output kept in
        wine_logs."""
        return self.server_logs() + [log for log in self.wine_logs if log.exists()]

    def sink_inputs(self):
        """The streams playing into the sink right now (none when the sound
        server does not answer)."""
        r = self.run(["pactl", "list", "sink-inputs", "short"])
        return [line for line in r.stdout.splitlines() if line.strip()] if r.returncode == 0 else []

    def sink_inputs_corked(self):
        """For each stream playing into the sink, whether its client has
        corked (paused) it, from pactl's long listing; none when the sound
        server does not answer."""
        r = self.run(["pactl", "list", "sink-inputs"])
        if r.returncode != 0:
            return []
        return [line.split(":", 1)[1].strip() == "yes" for line in r.stdout.splitlines()
                if line.strip().startswith("Corked:")]

    def _start_pipewire(self):
        """PipeWire as a current desktop runs it, on a session bus of its own:
        pipewire, wireplumber and pipewire-pulse, which Wine and the Pulse
        tools reach like PulseAudio. Its graph keeps the desktops' 48000 Hz,
        so the 44100 Hz null sink and Wine's stream are resampled and a
        recording matches what was sent only within a tolerance."""
        runtime = self.env["XDG_RUNTIME_DIR"]
        bus = f"unix:path={runtime}/bus"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus
        dbus = self._spawn_logged(["dbus-daemon", "--session", f"--address={bus}", "--nofork", "--nopidfile"],
                                  "pipewire.log")
        if not wait_for(lambda: dbus.poll() is not None or Path(runtime, "bus").exists(), 10) \
                or dbus.poll() is not None:
            stop("rig: no session bus came up: " + (self.tmp / "pipewire.log").read_text()[-2000:])
        self._start_pipewire_servers()

    def _start_pipewire_servers(self):
        """PipeWire's three servers on the rig's session bus, with the null
        sink as the default sink."""
        # pipewire-pulse makes its folder only after finding it missing, and
        # gives up when it exists by then: the pactl polls below, like any
        # Pulse client, make the same folder (seen failing 1 in a CI run).
        # Made here first, it is found.
        (Path(self.env["XDG_RUNTIME_DIR"]) / "pulse").mkdir(mode=0o700, exist_ok=True)
        servers = [self._spawn_logged([name], "pipewire.log") for name in ("pipewire", "wireplumber", "pipewire-pulse")]
        self._pipewire_servers = servers

        def answers():
            if any(p.poll() is not None for p in servers):
                return "ended"
            r = self.run(["pactl", "info"])
            return r.returncode == 0 and "PipeWire" in r.stdout
        if wait_for(answers, 15) is not True:
            stop("rig: PipeWire did not come up: " + (self.tmp / "pipewire.log").read_text()[-2000:])
        r = self.run(["pactl", "load-module", "module-null-sink", f"sink_name={SINK}", f"rate={RATE}", "channels=2"])
        if r.returncode != 0:
            stop("rig: PipeWire refused the null sink: " + r.stderr)

        # Wine plays to the default sink; with PipeWire that is the null sink
        # only once it is there and named the default.
        def sink_is_default():
            self.run(["pactl", "set-default-sink", SINK])
            return self.run(["pactl", "get-default-sink"]).stdout.strip() == SINK
        if not wait_for(sink_is_default, 10):
            stop("rig: PipeWire's null sink did not become the default sink")
        self.server_ready_unix = time.time()

    def restart_sound_server(self, gone_s=0.0, on_ready=None):
        """Kills the rig's sound server as a crash does (SIGKILL), leaves it
        gone for gone_s seconds and starts a new one as before, null sink and
        all, as a desktop's server respawns; the session bus stays. on_ready,
        if given, is called as soon as the new server is ready (answering,
        with the null sink as its default), before the rig's own clients
        talk to it; returns the wall-clock time it was ready. PulseAudio's
        log of the old server is kept as pulse.before-restart-N.log (N
        counting the restarts), so server_underruns reads the new one."""
        if not self.want_pulse:
            stop("rig: no sound server to restart")
        old = self._pipewire_servers if self.sound_server == "pipewire" else [self.pulse]
        for p in old:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for p in old:
            p.wait()
            self._tell_watchdog(f"ended {p.pid}")
            self.processes.remove(p)
        time.sleep(gone_s)
        if self.sound_server == "pipewire":
            self._start_pipewire_servers()
        else:
            restarts = len(list(self.tmp.glob("pulse.before-restart-*.log")))
            (self.tmp / "pulse.log").rename(self.tmp / f"pulse.before-restart-{restarts + 1}.log")
            self._spawn_pulse()
        ready = self.server_ready_unix
        if on_ready:
            on_ready()
        if self.sound_server != "pipewire":
            self._mark_server_clock()
        return ready

    def record(self, path, timed=False):
        """Starts recording the null sink's monitor as raw 16-bit stereo at
        44100 Hz into path (read it with recordings.read_recording); end it
        with stop_recording. Returns once the recorder has written something.
        The recorder keeps its own latency, whatever Wine's stream is given.
        timed: the recording also tells when its chunks reached the recorder
        (Recording.arrivals)."""
        path = Path(path)
        env = dict(self.env)
        env.pop("PULSE_LATENCY_MSEC", None)
        latency = TIMED_RECORDER_LATENCY_MS if timed else RECORDER_LATENCY_MS
        args = ["parec", f"--latency-msec={latency}", "-d", f"{SINK}.monitor", "--format=s16le", f"--rate={RATE}",
                "--channels=2", "--raw"]
        if timed:
            recording = Recording(self._spawn(args, env=env, stdout=subprocess.PIPE), path, timed)
        else:
            with open(path, "wb") as out:
                recording = Recording(self._spawn(args, env=env, stdout=out), path, timed)
        if not wait_for(lambda: path.exists() and path.stat().st_size > 0, 10):
            self.stop_recording(recording)
            stop("rig: parec recorded nothing")
        return recording

    def stop_recording(self, recording, timeout=5):
        recording.process.send_signal(signal.SIGINT)
        try:
            recording.process.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        self._end(recording.process)
        if recording.reader:
            recording.reader.join()

    def wine(self, exe, *args, **kwargs):
        """Starts a Windows program (a path, or a name in the build's bin folder)."""
        if (BIN / exe).exists():
            exe = BIN / exe
        return self._spawn(["wine", str(exe), *map(str, args)], **kwargs)

    def wine_output(self, exe, *args, timeout, stderr=subprocess.DEVNULL, **kwargs):
        """Runs a Windows program (as Rig.wine starts it) to its end: its exit
        code, or None when it was ended for not ending within timeout seconds,
        and its output. The output goes through a file, not a pipe: the wineserver
        Wine starts would hold a pipe open after the program has ended."""
        output = self.tmp / f"{Path(str(exe)).stem}.out"
        with open(output, "wb") as out:
            program = self.wine(exe, *args, stdout=out, stderr=stderr, **kwargs)
        try:
            code = program.wait(timeout)
        except subprocess.TimeoutExpired:
            code = None
        self._end(program)
        return code, output.read_text(errors="replace")

    def set_dpi(self, dpi):
        """The Windows programs the rig starts from now on run on a screen of
        dpi (display scale dpi / 96), as Wine reads it when each process
        starts; those running keep theirs. Written into the rig's own prefix
        copy only, which goes with the rig."""
        r = self.run(["wine", "reg", "add", DPI_KEY, "/v", DPI_VALUE, "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                     timeout=120)
        if r.returncode != 0:
            stop(f"rig: could not set Wine's DPI to {dpi}: " + r.stderr)
        self.dpi = dpi

    def run(self, args, **kwargs):
        """Runs a Linux tool in the rig's environment and returns its result."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kwargs)

    def xdotool(self, *args):
        """xdotool's result, unchecked: for asking the X server. Input goes
        through key, type_text and the rig's other checked ways."""
        return self.run(["xdotool", *map(str, args)])

    def send_input(self, *args):
        """xdotool sending input; a failure of xdotool stops the part."""
        r = self.xdotool(*args)
        if r.returncode != 0:
            stop(f"rig: xdotool {args[0]} failed: " + r.stderr)

    def key(self, *keys):
        """Keys pressed and released one after another, as xdotool names
        them ("n", "ctrl+s", "BackSpace"), to the window with the focus."""
        self.send_input("key", *keys)

    def type_text(self, text, delay_ms=20):
        """text typed to the window with the focus, a key every delay_ms."""
        self.send_input("type", "--delay", delay_ms, text)

    def click_at(self, x, y):
        """A click of the left button at screen pixel (x, y)."""
        self.send_input("mousemove", x, y, "click", "1")

    def find_window(self, title, timeout=10):
        """The X window id of the first window named exactly title."""
        def look():
            r = self.xdotool("search", "--name", f"^{title}$")
            ids = r.stdout.split()
            return ids[0] if r.returncode == 0 and ids else None
        return wait_for(look, timeout)

    def grab(self):
        """The whole screen as an H x W x 3 array: the one way the rig grabs
        the screen (xwd is several times faster than import)."""
        r = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True)
        if r.returncode != 0:
            stop("rig: xwd could not grab the screen: " + r.stderr.decode(errors="replace"))
        data = r.stdout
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

    def screenshot(self, path):
        """The whole screen (grab) as a PNG picture at path."""
        Image.fromarray(np.asarray(self.grab(), dtype=np.uint8)).save(path)
        return path

    def stop_wine(self):
        """Ends every Windows program of the rig and its wineserver."""
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)

    def _server_folder(self):
        """The folder where this Wine keeps the socket and lock of the
        prefix's wineserver: below the temporary folder named in the prefix's
        "wineserver" file, by the prefix's device and inode."""
        prefix = Path(self.env["WINEPREFIX"])
        try:
            parent = (prefix / "wineserver").read_text().strip()
            info = os.stat(prefix)
        except OSError:
            return None
        if not parent or "/" in parent:
            return None
        return Path(self.env.get("TMPDIR", "/tmp")) / parent / f"server-{info.st_dev:x}-{info.st_ino:x}"

    def _end(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        self._tell_watchdog(f"ended {p.pid}")

    def close(self):
        # The judge first, while the rig's folder and its logs are still there.
        if getattr(self, "judge", None) is not None:
            self.judge.close()
        # Wine then, while its display and sound server are still there.
        if (self.tmp / "prefix").exists():
            self.stop_wine()
            server = self._server_folder()
            if server:
                shutil.rmtree(server, ignore_errors=True)
        for p in reversed(self.processes):
            self._end(p)
        self.processes.clear()
        _remove_folder(self.tmp)
        if self._watch is not None:
            self._tell_watchdog("done")
            os.close(self._watch)
            self._watch = None


if __name__ == "__main__" and sys.argv[1:2] == ["watchdog"]:
    _watchdog(sys.argv[2])
