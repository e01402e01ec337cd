"""The test rig for the Windows program under Wine: its own X display, its
own PulseAudio daemon with a null sink to record from, and its own copy of
this checkout's Wine prefix, so that its wineserver serves it alone. Each
test script makes one Rig, and everything it started ends with it."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

SOURCE = Path(os.environ.get("ZINNETAR_SOURCE", Path(__file__).resolve().parent.parent))
BIN = Path(os.environ.get("ZINNETAR_BIN", SOURCE / "build" / "win32" / "bin"))
SINK = "zinnetar_sink"
SOUND_SERVERS = ("pulseaudio", "pipewire")


def wait_until(predicate, timeout, interval=0.05):
    """The predicate's first true value within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Rig:
    """with Rig(display=True, pulse=True) as rig: rig.env is the environment
    for wine and the X and PulseAudio tools. window_manager="openbox" runs
    openbox on the rig's display, as a user's desktop has one."""

    def __init__(self, display=True, pulse=False, window_manager=None, sound_server="pulseaudio"):
        self.want_display = display
        self.want_pulse = pulse
        self.window_manager = window_manager
        if window_manager not in (None, "openbox"):
            raise ValueError(f"rig: no window manager {window_manager!r}; openbox or None")
        if window_manager and not display:
            raise ValueError("rig: a window manager needs the display")
        # sound_server: who serves pulse=True, PulseAudio itself or PipeWire through pipewire-pulse.
        if sound_server not in SOUND_SERVERS:
            raise ValueError(f"rig: sound_server is one of {SOUND_SERVERS}, not {sound_server!r}")
        self.sound_server = sound_server
        self.processes = []
        self.tmp = Path(tempfile.mkdtemp(prefix="zinnetar-rig-"))
        self.env = dict(os.environ)
        self.env.setdefault("WINEARCH", "win32")
        template = Path(self.env.get("WINEPREFIX", SOURCE / "build" / "wineprefix"))
        self.env["WINEPREFIX"] = str(self.tmp / "prefix")
        subprocess.run(["cp", "-a", str(template), self.env["WINEPREFIX"]], check=True)
        self.env.setdefault("WINEDEBUG", "-all")
        self.env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        # Wine's PulseAudio driver finds the daemon through these, so a run
        # without a daemon of its own must not reach somebody else's.
        runtime = self.tmp / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.env["HOME"] = str(self.tmp)
        self.env.pop("PULSE_SERVER", None)
        self.env.pop("DISPLAY", None)

    def __enter__(self):
        try:
            self.stop_wine()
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

    def _spawn(self, args, **kwargs):
        p = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.processes.append(p)
        return p

    def _start_display(self):
        # A retry is for the rig only: a display number another run took.
        for attempt in range(5):
            number = 50 + (os.getpid() * 7 + attempt * 13) % 400
            if Path(f"/tmp/.X11-unix/X{number}").exists() or Path(f"/tmp/.X{number}-lock").exists():
                continue
            log = open(self.tmp / f"xvfb{number}.log", "w")
            xvfb = self._spawn(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp"],
                               stdout=log, stderr=subprocess.STDOUT)
            self.env["DISPLAY"] = f":{number}"
            if wait_until(lambda: xvfb.poll() is not None or self._display_answers(), 10) and xvfb.poll() is None:
                return
            self._end(xvfb)
        raise RuntimeError("rig: no X display came up")

    def _display_answers(self):
        return subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, capture_output=True).returncode == 0

    def _start_window_manager(self):
        # Openbox as a user's desktop has it: its stock configuration (HOME is
        # the rig's folder, so nobody's own rc.xml is read) and no session
        # manager. It manages the screen once it has set the root's
        # _NET_SUPPORTING_WM_CHECK, which is what wmctrl -m reads.
        with open(self.tmp / "openbox.log", "w") as log:
            wm = self._spawn(["openbox", "--sm-disable"], stdout=log, stderr=subprocess.STDOUT)
        def managing():
            return wm.poll() is not None or "Openbox" in self.run(["wmctrl", "-m"]).stdout
        if not wait_until(managing, 10) or wm.poll() is not None:
            raise RuntimeError("rig: openbox did not manage the screen: "
                               + (self.tmp / "openbox.log").read_text()[-2000:])

    def _start_pulse(self):
        log = open(self.tmp / "pulse.log", "w")
        self.pulse = self._spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
             f"--load=module-null-sink sink_name={SINK} rate=44100", "--load=module-native-protocol-unix"],
            stdout=log, stderr=subprocess.STDOUT)
        ok = wait_until(lambda: self.pulse.poll() is not None or subprocess.run(
            ["pactl", "info"], env=self.env, capture_output=True).returncode == 0, 10)
        if not ok or self.pulse.poll() is not None:
            raise RuntimeError("rig: PulseAudio did not come up: " + (self.tmp / "pulse.log").read_text()[-2000:])

    def _start_pipewire(self):
        """PipeWire as a current desktop runs it, on a session bus of its own:
        pipewire, wireplumber and pipewire-pulse, which Wine and the Pulse
        tools reach like PulseAudio. Its graph keeps the desktops' 48000 Hz,
        so the 44100 Hz null sink and Wine's stream are resampled and a
        recording matches what was sent only within a tolerance."""
        runtime = self.env["XDG_RUNTIME_DIR"]
        bus = f"unix:path={runtime}/bus"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus
        log = open(self.tmp / "pipewire.log", "w")
        dbus = self._spawn(["dbus-daemon", "--session", f"--address={bus}", "--nofork", "--nopidfile"],
                           stdout=log, stderr=subprocess.STDOUT)
        if not wait_until(lambda: dbus.poll() is not None or Path(runtime, "bus").exists(), 10) or dbus.poll() is not None:
            raise RuntimeError("rig: no session bus came up: " + (self.tmp / "pipewire.log").read_text()[-2000:])
        servers = [self._spawn([name], stdout=log, stderr=subprocess.STDOUT)
                   for name in ("pipewire", "wireplumber", "pipewire-pulse")]

        def answers():
            if any(p.poll() is not None for p in servers):
                return "ended"
            r = self.run(["pactl", "info"])
            return r.returncode == 0 and "PipeWire" in r.stdout
        if wait_until(answers, 15) is not True:
            raise RuntimeError("rig: PipeWire did not come up: " + (self.tmp / "pipewire.log").read_text()[-2000:])
        r = self.run(["pactl", "load-module", "module-null-sink", f"sink_name={SINK}", "rate=44100", "channels=2"])
        if r.returncode != 0:
            raise RuntimeError("rig: PipeWire refused the null sink: " + r.stderr)
        # Wine plays to the default sink; with PipeWire that is the null sink
        # only once it is there and named the default.
        def sink_is_default():
            self.run(["pactl", "set-default-sink", SINK])
            return self.run(["pactl", "get-default-sink"]).stdout.strip() == SINK
        if not wait_until(sink_is_default, 10):
            raise RuntimeError("rig: PipeWire's null sink did not become the default sink")

    def record(self, path):
        """Starts recording the null sink's monitor as raw 16-bit stereo at
        44100 Hz into path; end it with stop_recording."""
        out = open(path, "wb")
        return self._spawn(["parec", "--latency-msec=200", "-d", f"{SINK}.monitor", "--format=s16le",
                            "--rate=44100", "--channels=2", "--raw"], stdout=out)

    def stop_recording(self, recorder, timeout=5):
        recorder.send_signal(signal.SIGINT)
        try:
            recorder.wait(timeout)
        except subprocess.TimeoutExpired:
            self._end(recorder)

    def wine(self, exe, *args, **kwargs):
        """Starts a Windows program (a path, or a name in the build's bin folder)."""
        if (BIN / exe).exists():
            exe = BIN / exe
        return self._spawn(["wine", str(exe), *args], **kwargs)

    def run(self, args, **kwargs):
        """Runs a Linux tool in the rig's environment and returns its result."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kwargs)

    def xdotool(self, *args):
        return self.run(["xdotool", *map(str, args)])

    def find_window(self, title, timeout=10):
        """The X window id of the first window named exactly title."""
        def look():
            r = self.xdotool("search", "--name", f"^{title}$")
            ids = r.stdout.split()
            return ids[0] if r.returncode == 0 and ids else None
        return wait_until(look, timeout)

    def screenshot(self, path):
        r = self.run(["import", "-window", "root", str(path)])
        if r.returncode != 0:
            raise RuntimeError("rig: screenshot failed: " + r.stderr)
        return path

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)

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

    def close(self):
        # Wine first, while its display and sound server are still there.
        self.stop_wine()
        for p in reversed(self.processes):
            self._end(p)
        self.processes.clear()
        shutil.rmtree(self.tmp, ignore_errors=True)
