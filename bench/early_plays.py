"""Plays in the first minute of a sound stream, as users hear them: for each
sound-server setting, runs of the test probe (audio_play_probe.exe, linked
with the program's own AudioOutput, feeder and stream) or of the real
program that play one sound after another from 5 s to 60 s after the output
opened, while the null sink's monitor is recorded. Each recorded play is
compared with the sound that was sent (bench/play_comparison.py), and the
time from the press of Play to the sound's first frame at the monitor is
taken. bench/README.md has the commands behind its figures.

Needs the Windows build (ZINNETAR_BIN, default build/win32/bin)."""
import argparse
import json
import os
import shutil
import statistics
import sys
import threading
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
import audio_recording  # noqa: E402
from bench_rig import RecordingClock, busy_machine, pulse_underruns, wine_drops  # noqa: E402
from facts import BYTES_PER_MS, STREAM_FRAME_BYTES  # noqa: E402
from play_comparison import analyse, faults_found, judge_program_plays  # noqa: E402
from recordings import read_recording  # noqa: E402
from rig import Rig, windows_path  # noqa: E402

PROBE = "audio_play_probe.exe"
FIRST_PLAY_MS = 5000
LAST_PLAY_MS = 60000

# setting name: (sound server, PULSE_LATENCY_MSEC for Wine's stream or None)
SETTINGS = {
    "pulse-default": ("pulseaudio", None),
    "pulse-60": ("pulseaudio", 60),
    "pulse-100": ("pulseaudio", 100),
    "pulse-200": ("pulseaudio", 200),
    "pulse-300": ("pulseaudio", 300),
    "pulse-320": ("pulseaudio", 320),
    "pulse-340": ("pulseaudio", 340),
    "pulse-360": ("pulseaudio", 360),
    "pulse-400": ("pulseaudio", 400),
    "pulse-500": ("pulseaudio", 500),
    "pulse-600": ("pulseaudio", 600),
    "pipewire-default": ("pipewire", None),
    "pipewire-100": ("pipewire", 100),
    "pipewire-200": ("pipewire", 200),
    "pipewire-300": ("pipewire", 300),
    "pipewire-400": ("pipewire", 400),
}

class StreamLatency:
    """What the sound server says of Wine's stream while it plays: pactl's
    buffer latency (what waits in the stream) and sink latency (what the
    sink holds beyond it; the null sink hands a frame to its monitor up to
    that much before a device would play it)."""

    def __init__(self, rig, after_s):
        self.rig = rig
        self.text = ""
        self.timer = threading.Timer(after_s, self._sample)
        self.timer.start()

    def _sample(self):
        self.text = self.rig.run(["pactl", "list", "sink-inputs"]).stdout

    def figures(self):
        self.timer.cancel()
        found = {}
        for line in self.text.splitlines():
            line = line.strip()
            for key in ("Buffer Latency", "Sink Latency"):
                if line.startswith(key + ":"):
                    found.setdefault(key, float(line.split(":")[1].split()[0]) / 1000.0)
            if line.startswith("node.latency = "):
                frames, rate = line.split('"')[1].split("/")
                found.setdefault("node", 1000.0 * int(frames) / int(rate))
        return found.get("Buffer Latency"), found.get("Sink Latency"), found.get("node")


def read_mono(path):
    """A recording's left channel, wide enough for the comparisons' squared
    differences, and how many of its frames differ from the right channel."""
    left, right = read_recording(path)
    return left.astype(np.int64), int(np.count_nonzero(left != right))


def probe_run(setting, loaded, seed, keep, wine_debug):
    server, latency = SETTINGS[setting]
    with Rig(display=False, pulse=True, sound_server=server) as rig:
        rig.env.pop("PULSE_LATENCY_MSEC", None)
        if latency is not None:
            rig.env["PULSE_LATENCY_MSEC"] = str(latency)
        if wine_debug:
            rig.env["WINEDEBUG"] = wine_debug
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture, timed=True)
        out = rig.tmp / "probe"
        out.mkdir()
        with busy_machine(rig, 2 if loaded else 0), open(rig.tmp / "wine.log", "w") as wine_log:
            latency_sample = StreamLatency(rig, (FIRST_PLAY_MS + LAST_PLAY_MS) / 2000)
            code, stdout = rig.wine_output(PROBE, windows_path(out), str(seed), "open", "plays",
                                           str(FIRST_PLAY_MS), str(LAST_PLAY_MS), "wait", "1000", "close",
                                           timeout=LAST_PLAY_MS / 1000 + 120, stderr=wine_log)
        time.sleep(0.5)
        rig.stop_recording(recorder)
        if code != 0 or stdout.splitlines()[-1:] != ["done"]:
            raise RuntimeError(f"probe ended with {code}: {stdout.splitlines()[-5:]}")
        result = probe_result(stdout, out / "sounds.f64", capture, RecordingClock(recorder.arrivals), server)
        buffer_ms, sink_ms, node_ms = latency_sample.figures()
        result["wine_drops"] = wine_drops((rig.tmp / "wine.log").read_text(errors="replace"), 0.0)[1]
        result.update(setting=setting, loaded=loaded, seed=seed, server_underruns=pulse_underruns(rig),
                      sink_inputs=latency_sample.text, buffer_latency_ms=buffer_ms, sink_latency_ms=sink_ms,
                      node_latency_ms=node_ms)
        if keep:
            folder = Path(keep) / f"{setting}-{'loaded' if loaded else 'idle'}-{seed}"
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
            for name in ("capture.raw", "probe/sounds.f64", "wine.log", "pulse.log", "pipewire.log"):
                if (rig.tmp / name).exists():
                    shutil.copy(rig.tmp / name, folder / Path(name).name)
            (folder / "probe.txt").write_text(stdout)
            np.save(folder / "arrivals.npy", np.asarray(recorder.arrivals, dtype=np.float64))
            (folder / "result.json").write_text(json.dumps(result, indent=1))
        return result


def probe_result(stdout, sounds_path, capture, clock, server):
    lines = stdout.splitlines()
    early = [line.split() for line in lines if line.startswith("early ")]
    presses = [int(p[5]) / 1e6 for p in early]
    opened = presses[0] - int(early[0][3]) / 1000.0
    restarts = [int(line.split()[2]) for line in lines if line.startswith("plays restarts")]
    sounds = audio_recording.read_sounds(sounds_path)
    mono, differ = read_mono(capture)
    plays = analyse(mono, sounds, presses, clock, opened, exact=server == "pulseaudio")
    for p, e in zip(plays, early):
        p["device_latency_ms"] = int(e[7]) / BYTES_PER_MS if int(e[7]) >= 0 else None
    return {"plays": plays, "restarts": restarts[0] if restarts else None, "left_right_differ": differ}


def kept_clock(folder):
    """The clock of a kept run's recording, from the arrivals of its chunks."""
    arrivals = folder / "arrivals.npy"
    if not arrivals.exists():
        raise SystemExit(f"early_plays: {folder} has no arrivals.npy, so its recording's frames cannot be dated")
    return RecordingClock(np.load(arrivals))


def reanalyse(folder):
    """A kept probe run read again (after a change to the comparison)."""
    folder = Path(folder)
    old = json.loads((folder / "result.json").read_text())
    server = SETTINGS[old["setting"]][0]
    result = probe_result((folder / "probe.txt").read_text(), folder / "sounds.f64", folder / "capture.raw",
                          kept_clock(folder), server)
    old.update(result)
    return old


def check_comparison(folder):
    """Faults written into a kept clean recording must each be found and
    told apart (play_comparison.faults_found). Returns the failures."""
    folder = Path(folder)
    old = json.loads((folder / "result.json").read_text())
    exact = SETTINGS[old["setting"]][0] == "pulseaudio"
    early = [line.split() for line in (folder / "probe.txt").read_text().splitlines() if line.startswith("early ")]
    presses = [int(e[5]) / 1e6 for e in early]
    opened = presses[0] - int(early[0][3]) / 1000.0
    sounds = audio_recording.read_sounds(folder / "sounds.f64")
    mono, _ = read_mono(folder / "capture.raw")
    return faults_found(mono, sounds, presses, kept_clock(folder), opened, exact)


def program_run(setting, loaded, seed, keep, wine_debug):
    """The real program under the whole-program tests' rig (openbox on its
    own Xvfb, as on a user's desktop), driven as a user would: Next! once,
    the sound saved through the dialog (the file is the sound every play
    must match, to within the file's one-less scale), then Play pressed from
    5 s to 60 s after the start, every 1.4 s."""
    from facts import NEXT_FACE, PLAY_FACE
    from shell_rig import ShellRig, wait_for_first_frame
    from sound_judge import read_wav_samples
    server, latency = SETTINGS[setting]
    if server != "pulseaudio":
        raise SystemExit("early_plays: --program compares bit for bit, so PulseAudio settings only")
    rig = ShellRig()
    with rig:
        rig.env.pop("PULSE_LATENCY_MSEC", None)
        if latency is not None:
            rig.env["PULSE_LATENCY_MSEC"] = str(latency)
        if wine_debug:
            rig.env["WINEDEBUG"] = wine_debug
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture, timed=True)
        presses = []
        with busy_machine(rig, 2 if loaded else 0), open(rig.tmp / "wine.log", "w") as wine_log:
            latency_sample = StreamLatency(rig, (FIRST_PLAY_MS + LAST_PLAY_MS) / 2000)
            launched = time.time()
            rig.start_program(stderr=wine_log)
            if wait_for_first_frame(rig) is None:
                raise RuntimeError("the program showed no first frame")
            rig.press(*NEXT_FACE)
            time.sleep(0.5)
            wav = rig.save_through_dialog(rig.tmp / "played.wav")
            file_values = read_wav_samples(wav)
            while time.time() - launched < FIRST_PLAY_MS / 1000:
                time.sleep(0.01)
            first_press = time.monotonic()
            while time.time() - launched < LAST_PLAY_MS / 1000:
                presses.append(time.time())
                rig.press(*PLAY_FACE)
                time.sleep(1.4 + (len(presses) * 0.017) % 0.046)
            time.sleep(1.0)
        rig.stop_recording(recorder)
        mono, differ = read_mono(capture)
        clock = RecordingClock(recorder.arrivals)
        plays = judge_program_plays(mono, file_values, presses, clock, launched)
        buffer_ms, sink_ms, node_ms = latency_sample.figures()
        result = {"setting": setting, "loaded": loaded, "seed": seed, "plays": plays, "restarts": None,
                  "left_right_differ": differ, "server_underruns": pulse_underruns(rig),
                  "program": True, "sink_inputs": latency_sample.text, "buffer_latency_ms": buffer_ms,
                  "wine_drops": wine_drops((rig.tmp / "wine.log").read_text(errors="replace"), first_press)[1],
                  "sink_latency_ms": sink_ms, "node_latency_ms": node_ms}
        if keep:
            folder = Path(keep) / f"program-{setting}-{'loaded' if loaded else 'idle'}-{seed}"
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
            for name in ("capture.raw", "played.wav", "pulse.log", "wine.log"):
                if (rig.tmp / name).exists():
                    shutil.copy(rig.tmp / name, folder / name)
            (folder / "result.json").write_text(json.dumps(result, indent=1))
        return result


def report_run(r):
    bad = [p for p in r["plays"] if p["glitch"]]
    lat = [p["latency_ms"] for p in r["plays"] if p["latency_ms"] is not None]
    print(f"{r['setting']} {'loaded' if r['loaded'] else 'idle'} seed {r['seed']}: {len(bad)} of {len(r['plays'])} "
          f"glitched, latency median {statistics.median(lat) if lat else float('nan'):.0f} ms, stream restarts "
          f"{r['restarts']}, server underrun lines {r['server_underruns']}, Wine's stream: buffer latency "
          f"{r.get('buffer_latency_ms')} ms, sink latency {r.get('sink_latency_ms')} ms, node latency "
          f"{r.get('node_latency_ms')} ms, Wine's driver dropped {len(r.get('wine_drops') or [])} times "
          f"({sum(r.get('wine_drops') or []) // STREAM_FRAME_BYTES} frames)", flush=True)
    for p in bad:
        fault = f"{p['fault_s']:.2f} s after the start" if p["fault_s"] is not None else "-"
        print(f"   play {p['n']} pressed at {p['pressed_s']:.2f} s: {p['glitch']}, {fault}", flush=True)


def poll_gaps(ms, loaded):
    """The probe's pollgaps step under the rig with PulseAudio's defaults:
    a thread shaped as the feeder times its polls while the output plays."""
    with Rig(display=False, pulse=True) as rig:
        rig.env.pop("PULSE_LATENCY_MSEC", None)
        with busy_machine(rig, 2 if loaded else 0):
            code, stdout = rig.wine_output(PROBE, windows_path(rig.tmp), "1", "open", "pollgaps", str(ms), "close",
                                           timeout=ms / 1000 + 120)
        if code is None:
            raise RuntimeError(f"the probe did not end within {ms / 1000 + 120:.0f} s")
        return [line for line in stdout.splitlines() if line.startswith("pollgaps")]


def summary(setting, loaded, runs):
    plays = [p for r in runs for p in r["plays"]]
    glitched = [p for p in plays if p["glitch"]]
    lat = [p["latency_ms"] for p in plays if p["latency_ms"] is not None]
    q = statistics.quantiles(lat, n=10) if len(lat) >= 10 else [float("nan")] * 9
    return {"setting": setting, "load": "loaded" if loaded else "idle", "runs": len(runs), "plays": len(plays),
            "glitched": len(glitched), "latency_median_ms": statistics.median(lat) if lat else None,
            "latency_p10_ms": q[0], "latency_p90_ms": q[-1], "latency_max_ms": max(lat) if lat else None,
            "restarts": sum(r["restarts"] or 0 for r in runs),
            "sink_latency_ms": [r.get("sink_latency_ms") for r in runs],
            "buffer_latency_ms": [r.get("buffer_latency_ms") for r in runs],
            "node_latency_ms": [r.get("node_latency_ms") for r in runs],
            "server_underruns": [r["server_underruns"] for r in runs],
            "wine_drops": sum(len(r.get("wine_drops") or []) for r in runs),
            "wine_dropped_frames": sum(sum(r.get("wine_drops") or []) for r in runs) // STREAM_FRAME_BYTES}


def main():
    parser = argparse.ArgumentParser(
        prog="bench/early_plays.py", description=__doc__.split("\n\n")[0],
        epilog="Run it under taskset to choose its cores: every process it starts (the sound server, Wine, "
               "the recorder, the busy loops) inherits its CPU affinity.")
    parser.add_argument("--settings", default=",".join(SETTINGS), metavar="A,B,...",
                        help="the sound server and PULSE_LATENCY_MSEC for Wine's stream, of: "
                             + ", ".join(SETTINGS) + " (default: all of them; 'default' leaves Wine's own 25 ms)")
    parser.add_argument("--loads", default="idle,loaded", metavar="A,B",
                        help="idle and/or loaded: two busy loops on each of the cores this script runs on "
                             "(default: idle,loaded)")
    parser.add_argument("--plays", type=int, default=100, metavar="N",
                        help="runs of each setting and load until at least N plays were made (default: 100)")
    parser.add_argument("--program", action="store_true",
                        help="drive the real zinnetar.exe under openbox instead of the probe: Next! once, the "
                             "sound saved through the dialog, then Play every 1.4 s (PulseAudio settings only)")
    parser.add_argument("--wine-debug", default=None, metavar="CHANNELS",
                        help="WINEDEBUG for the Wine programs (e.g. +pulse), logged in the run's folder; with "
                             "+timestamp,+tid,trace+pulse the runs also count what Wine's PulseAudio driver dropped")
    parser.add_argument("--keep", default=None, metavar="DIR",
                        help="keep each run's recording, sounds and logs in a folder of its own under DIR")
    parser.add_argument("--seed", type=int, default=7000, metavar="N",
                        help="the first run's seed; each further run adds 1000 (default: 7000)")
    parser.add_argument("--reanalyse", nargs="+", default=None, metavar="RUN",
                        help="instead: read kept probe runs again (DIR/RUN folders of --keep) and report them")
    parser.add_argument("--pollgaps", type=int, default=None, metavar="MS",
                        help="instead: a thread shaped as the feeder times its polls for MS ms (the probe's "
                             "pollgaps step), for each of --loads")
    parser.add_argument("--check-comparison", nargs="+", default=None, metavar="RUN",
                        help="instead: write faults into kept clean probe runs (1 and 5 frames lost, 265 and 44 "
                             "frames of silence, 900 frames of the ring's pass before) and check each is found "
                             "and told apart")
    args = parser.parse_args()
    if args.pollgaps:
        for load in args.loads.split(","):
            print(load, *poll_gaps(args.pollgaps, load == "loaded"), flush=True)
        return
    if args.check_comparison:
        for folder in args.check_comparison:
            failures = check_comparison(folder)
            print(f"{folder}: " + ("every fault found and told apart" if not failures else "; ".join(failures)))
        return
    if args.reanalyse:
        for folder in args.reanalyse:
            r = reanalyse(folder)
            report_run(r)
        return
    print(f"early_plays: on cores {sorted(os.sched_getaffinity(0))}", flush=True)
    run = program_run if args.program else probe_run
    table = []
    seed = args.seed
    for setting in args.settings.split(","):
        for load in args.loads.split(","):
            runs = []
            while sum(len(r["plays"]) for r in runs) < args.plays:
                r = run(setting, load == "loaded", seed, args.keep, args.wine_debug)
                seed += 1000
                runs.append(r)
                report_run(r)
            s = summary(setting, load == "loaded", runs)
            table.append(s)
            print(json.dumps(s), flush=True)
    print("\n| setting | load | glitched plays | click to first sample at the monitor, median (10th-90th percentile, max) |")
    print("|---|---|---|---|")
    for s in table:
        print(f"| {s['setting']} | {s['load']} | {s['glitched']} of {s['plays']} | "
              f"{s['latency_median_ms']:.0f} ms ({s['latency_p10_ms']:.0f}-{s['latency_p90_ms']:.0f}, "
              f"max {s['latency_max_ms']:.0f}) |")


if __name__ == "__main__":
    main()
