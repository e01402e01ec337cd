"""Plays in the first minute of a sound stream, as users hear them: for each
sound-server setting, runs of the test probe (audio_play_probe.exe, linked
with the program's own AudioOutput, feeder and stream) that open the output
and play one sound after another from 5 s to 60 s after it opened, while the
null sink's monitor is recorded. Each recorded play is compared with the
sound that was sent, and the time from the press of Play to the sound's
first frame at the monitor is taken.

    taskset -c 11-14 /usr/bin/python3 bench/early_plays.py [options]

  --settings a,b,..  of: pulse-default pulse-60 pulse-100 pulse-200 pulse-300
                     pipewire-default pipewire-100 pipewire-200 pipewire-300
                     (all of them by default)
  --loads idle,loaded  loaded: two busy loops on each of the cores this
                     script runs on (its CPU affinity, which every process it
                     starts inherits: the sound server, Wine, the recorder)
  --plays N          runs until at least N plays were made (default 100)
  --program          drives the real zinnetar.exe instead of the probe (see
                     program_run)
  --wine-debug CH    WINEDEBUG for the Wine programs (e.g. +pulse), written
                     to the run's folder with the server's own log; with
                     +timestamp,+tid,trace+pulse the runs also count what
                     Wine's PulseAudio driver dropped (see rig.wine_drops)
  --keep DIR         keeps each run's recording, sounds and logs in DIR
  --pollgaps MS      instead: a thread shaped as the feeder times its polls
                     for MS ms (the probe's pollgaps step), for each load

PulseAudio's null sink runs at the stream's 44100 Hz, so a play must come
back bit-exact. PipeWire's graph runs at the 48000 Hz of users' desktops:
the stream is resampled to it and the monitor back to 44100, so a play is
compared within a tolerance (see compare_play).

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
from rig import (BYTES_PER_MS, RATE, RING_FRAMES, STREAM_FRAME_BYTES, Rig, RecordingClock,  # noqa: E402
                 read_recording, windows_path, wine_drops)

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

# The comparison of a play, in blocks of BLOCK frames. Through PipeWire's two
# resamplers a clean play came back with its frames within 1.1-1.8 % (RMS of
# the difference over the sound's RMS) and a fractional delay steady to
# 0.003 frames from block to block; a frame lost or gained moves the delay
# by a whole frame, and silence or stale sound in a block costs far more
# than 5 % (1 ms of silence in a block: about 20 %).
BLOCK = 1024
MAX_LAG = 4
RESIDUAL_TOLERANCE = 0.05         # resampled: a block's RMS difference over the sound's RMS
DELAY_JUMP = 0.5                  # resampled: frames the delay may move within one play
QUIET_LEVEL = 64                  # resampled: the most a frame between plays may hold (exact: 0)
RINGING_FRAMES = 64               # resampled: a sound's edges ring this far into the silence
FAR_OFF = 0.1                     # resampled: a frame this far off (over the sound's RMS) is wrong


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


def locate(mono, values, at, exact):
    """The recording frame at which values[0] is heard, searching from at:
    the onset of the first sound after at, refined over less than half a
    period of the tone (a sine matches itself a whole period later)."""
    level = 0 if exact else QUIET_LEVEL * 4
    loud = np.flatnonzero(np.abs(mono[at:]) > level)
    lead = np.flatnonzero(np.abs(values) > level)
    if not loud.size or not lead.size:
        return None
    guess = at + int(loud[0]) - int(lead[0])
    n = 4096
    if exact and np.array_equal(mono[guess:guess + n], values[:n]):
        return guess
    best, best_err = None, None
    for c in range(max(0, guess - 150), guess + 151):
        seg = mono[c:c + n]
        if seg.size < n:
            break
        err = float(np.sum((seg - values[:n]) ** 2))
        if best_err is None or err < best_err:
            best, best_err = c, err
    return best


def silence_after(mono, at, exact, run=441):
    """The first frame from at on that begins run frames of silence (the
    pause after a play, wherever its glitches moved its end)."""
    level = 0 if exact else QUIET_LEVEL
    span = 10 * RATE
    while at < len(mono):
        loud = np.abs(mono[at:at + span + run]) > level
        if loud.size < run:
            return len(mono)
        sums = np.concatenate([[0], np.cumsum(loud, dtype=np.int64)])
        quiet = np.flatnonzero(sums[run:] - sums[:-run] == 0)
        if quiet.size:
            return at + int(quiet[0])
        at += span
    return len(mono)


def block_delays(mono, values, start):
    """For each block of the sound: (delay in frames of the recording against
    the sound, RMS difference at that delay over the sound's RMS)."""
    rms = float(np.sqrt(np.mean(values.astype(np.float64) ** 2))) or 1.0
    out = []
    for b in range(0, len(values) - BLOCK + 1, BLOCK):
        x = values[b:b + BLOCK].astype(np.float64)
        errs = []
        for lag in range(-MAX_LAG, MAX_LAG + 1):
            lo = start + b + lag
            seg = mono[lo:lo + BLOCK] if lo >= 0 else np.zeros(0)
            errs.append(float(np.sum((seg - x) ** 2)) if seg.size == BLOCK else np.inf)
        e = np.array(errs)
        k = int(np.argmin(e))
        d = float(k - MAX_LAG)
        if 0 < k < 2 * MAX_LAG and np.isfinite(e[k - 1] + e[k + 1]):
            curve = e[k - 1] - 2 * e[k] + e[k + 1]
            if curve > 0:
                d += 0.5 * (e[k - 1] - e[k + 1]) / curve
        out.append((d, float(np.sqrt(e[k] / BLOCK)) / rms))
    return out


def compare_play(mono, values, start, exact):
    """None for a clean play, else what went wrong: (the frame of the sound
    where it first went wrong, what followed)."""
    first_bad = None
    if exact:
        seg = mono[start:start + len(values)]
        if seg.size < len(values):
            return (int(seg.size), "the recording ends inside the sound")
        bad = np.flatnonzero(seg != values)
        if not bad.size:
            return None
        first_bad = int(bad[0])
        blocks = block_delays(mono, values, start)
    else:
        blocks = block_delays(mono, values, start)
        d0 = statistics.median(d for d, _ in blocks[:4])
        for i, (d, res) in enumerate(blocks):
            if res > RESIDUAL_TOLERANCE or abs(d - d0) > DELAY_JUMP:
                first_bad = i * BLOCK
                # Within the block: the first frame far off the sound.
                lag = int(round(d0))
                seg = mono[start + first_bad + lag:start + first_bad + lag + BLOCK]
                rms = float(np.sqrt(np.mean(values.astype(np.float64) ** 2)))
                off = np.flatnonzero(np.abs(seg - values[first_bad:first_bad + seg.size]) > FAR_OFF * rms)
                if off.size:
                    first_bad += int(off[0])
                break
    if first_bad is None:
        return None
    return (first_bad, classify(mono, values, start, first_bad, blocks, exact))


def best_lag(mono, values, start, frame, n=4096, reach=3000):
    """The delay in frames (fractional) at which values[frame:frame+n] best
    fits the recording, within reach frames. Bit-exact recordings fit at one
    delay only; a resampled one may fit a whole period of the tone off
    nearly as well, so there a shift is known for sure only below half a
    period (more than 150 frames)."""
    frame = max(0, min(frame, len(values) - n))
    x = values[frame:frame + n].astype(np.float64)
    lags = np.arange(-reach, reach + 1)
    errs = np.full(lags.size, np.inf)
    for i, lag in enumerate(lags):
        lo = start + frame + lag
        seg = mono[lo:lo + n] if lo >= 0 else np.zeros(0)
        if seg.size == n:
            errs[i] = float(np.sum((seg - x) ** 2))
    k = int(np.argmin(errs))
    d = float(lags[k])
    if 0 < k < lags.size - 1 and np.isfinite(errs[k - 1] + errs[k + 1]):
        curve = errs[k - 1] - 2 * errs[k] + errs[k + 1]
        if curve > 0:
            d += 0.5 * (errs[k - 1] - errs[k + 1]) / curve
    return d, errs[k] / n


def classify(mono, values, start, first_bad, blocks, exact):
    """Frames lost, frames gained (silence inserted), or sound out of place
    with no shift after it: the stale pass of the ring a late refill leaves."""
    before = statistics.median(d for d, _ in blocks[:max(1, first_bad // BLOCK)])
    at = start + first_bad
    quiet = np.abs(mono[at:at + RING_FRAMES]) <= (0 if exact else QUIET_LEVEL)
    silent = 0
    for lead in range(1 if exact else RINGING_FRAMES // 4 + 1):
        run = quiet[lead:]
        length = int(np.argmin(run)) if not run.all() else int(run.size)
        silent = max(silent, length + lead if length else 0)
    # The shift is measured on the sound after the fault, before its fade,
    # where it fits best (a stretch of wrong sound may last a while).
    fits = []
    for k in range(4):
        frame = first_bad + silent + 256 + k * BLOCK
        n = min(2048, len(values) - 100 - frame)
        if n >= 1024:
            if exact:
                fits.append(best_lag(mono, values, start, frame, n=n))
            else:
                # Resampled, a shift is told only within half a period of the
                # tone, around the silence found.
                d, e = best_lag(mono, values, start + silent, frame, n=n, reach=150)
                fits.append((d + silent, e))
    shift = min(fits, key=lambda f: f[1])[0] - before if fits else None
    what = f"{silent} frames of silence at sound frame {first_bad}" if silent >= 8 else f"sound frame {first_bad} wrong"
    stretch = mono[at:at + 256]
    stale = values[max(0, first_bad - RING_FRAMES):max(0, first_bad - RING_FRAMES) + 256]
    if first_bad >= RING_FRAMES and stale.size == stretch.size and silent < 8 and \
            float(np.sqrt(np.mean((stretch - stale) ** 2))) < 0.05 * (np.sqrt(np.mean(stale ** 2.0)) + 1):
        what = f"the ring's pass before at sound frame {first_bad}"
    if shift is None:
        return f"{what}; too near the end to measure a shift"
    if shift <= -DELAY_JUMP:
        return f"{what}; {-shift:.0f} frames lost"
    if shift >= DELAY_JUMP:
        return f"{what}; {shift:.0f} frames inserted"
    return f"{what}; no shift after it"


def analyse(mono, sounds, presses, clock, opened, exact):
    """plays: one record per play with its glitch (or None), its latency
    from press to first frame at the monitor, and the time of the fault in
    seconds after the output opened."""
    plays = []
    at = 0
    for n, values in enumerate(sounds):
        start = locate(mono, values, at, exact)
        record = {"n": n, "pressed_s": presses[n] - opened}
        if start is None:
            record.update(glitch="not heard", fault_s=None, latency_ms=None)
            plays.append(record)
            continue
        record["latency_ms"] = 1000.0 * (clock.time_of(start) - presses[n])
        fault = compare_play(mono, values, start, exact)
        end = start + len(values)
        nxt = locate(mono, sounds[n + 1], silence_after(mono, end, exact), exact) if n + 1 < len(sounds) else len(mono)
        if fault is None:
            margin = 0 if exact else RINGING_FRAMES
            between = mono[end + margin:(nxt if nxt is not None else len(mono)) - margin]
            loud = np.flatnonzero(np.abs(between) > (0 if exact else QUIET_LEVEL))
            if loud.size:
                fault = (len(values) + margin + int(loud[0]), f"{loud.size} frames of sound after the play")
        if fault is None:
            record.update(glitch=None, fault_s=None)
        else:
            record.update(glitch=fault[1], fault_s=clock.time_of(start + fault[0]) - opened)
        plays.append(record)
        at = silence_after(mono, start + len(values) // 2, exact)
    return plays


def probe_run(setting, loaded, seed, keep, wine_debug):
    server, latency = SETTINGS[setting]
    with Rig(display=False, pulse=True, sound_server=server) as rig:
        rig.env.pop("PULSE_LATENCY_MSEC", None)
        if latency is not None:
            rig.env["PULSE_LATENCY_MSEC"] = str(latency)
        if wine_debug:
            rig.env["WINEDEBUG"] = wine_debug
        if server == "pulseaudio":
            rig.pulse_debug_log()
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture, timed=True)
        out = rig.tmp / "probe"
        out.mkdir()
        with rig.busy_machine(2 if loaded else 0), open(rig.tmp / "wine.log", "w") as wine_log:
            latency_sample = StreamLatency(rig, (FIRST_PLAY_MS + LAST_PLAY_MS) / 2000)
            code, stdout = rig.wine_output(PROBE, windows_path(out), str(seed), "open", "plays",
                                           str(FIRST_PLAY_MS), str(LAST_PLAY_MS), "wait", "1000", "close",
                                           timeout=LAST_PLAY_MS / 1000 + 120, stderr=wine_log)
        time.sleep(0.5)
        rig.stop_recording(recorder)
        if code != 0 or stdout.splitlines()[-1:] != ["done"]:
            raise RuntimeError(f"probe ended with {code}: {stdout.splitlines()[-5:]}")
        result = probe_result(stdout, out / "sounds.f64", capture, recorder.clock(), server)
        buffer_ms, sink_ms, node_ms = latency_sample.figures()
        result["wine_drops"] = wine_drops((rig.tmp / "wine.log").read_text(errors="replace"), 0.0)[1]
        result.update(setting=setting, loaded=loaded, seed=seed, server_underruns=rig.pulse_underruns(),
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
    if (folder / "arrivals.npy").exists():
        return RecordingClock(np.load(folder / "arrivals.npy"))
    return RecordingClock([[float((folder / "frame_zero.txt").read_text()), 0.0]])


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
    """Faults written into a kept recording must each be found, in the play
    they were put in, and told apart: frames lost, silence inserted, and a
    stretch of the ring's pass before (a late refill). Returns the failures."""
    folder = Path(folder)
    old = json.loads((folder / "result.json").read_text())
    server = SETTINGS[old["setting"]][0]
    exact = server == "pulseaudio"
    stdout = (folder / "probe.txt").read_text()
    lines = stdout.splitlines()
    early = [line.split() for line in lines if line.startswith("early ")]
    presses = [int(e[5]) / 1e6 for e in early]
    opened = presses[0] - int(early[0][3]) / 1000.0
    sounds = audio_recording.read_sounds(folder / "sounds.f64")
    mono, _ = read_mono(folder / "capture.raw")
    zero = kept_clock(folder)
    clean = analyse(mono, sounds, presses, zero, opened, exact)
    failures = []
    if any(p["glitch"] for p in clean[:12]):
        return ["the first twelve plays of this recording are not clean"]
    at = 0
    found = []
    for v in sounds[:13]:
        start = locate(mono, v, at, exact)
        found.append(start)
        at = silence_after(mono, start + len(v) // 2, exact)
    mono = mono[:found[12] - RINGING_FRAMES - 1]
    faults = [  # (play, frame of the sound, how, the words the verdict must hold)
        (2, 20000, "lose 1", "; 1 frames lost"),
        (4, 30500, "lose 5", "; 5 frames lost"),
        (6, 12000, "silence 265", "265 frames of silence at sound frame 12000; 265 frames inserted"),
        (8, 25000, "stale 900", "the ring's pass before at sound frame 25000; no shift"),
        (10, 9000, "silence 44", "44 frames of silence at sound frame 9000; 44 frames inserted"),
    ]
    edited = mono.copy()
    # From the last fault back, so the earlier plays' frames stay where they were found.
    for play, frame, how, _ in sorted(faults, reverse=True):
        kind, count = how.split()
        count = int(count)
        at = found[play] + frame
        if kind == "lose":
            edited = np.concatenate([edited[:at], edited[at + count:]])
        elif kind == "silence":
            edited = np.concatenate([edited[:at], np.zeros(count, dtype=edited.dtype), edited[at:]])
        else:
            edited[at:at + count] = edited[at - RING_FRAMES:at - RING_FRAMES + count]
    got = analyse(edited, sounds[:12], presses[:12], zero, opened, exact)
    for play, _, how, words in faults:
        verdict = got[play]["glitch"] or "clean"
        if words not in verdict:
            failures.append(f"play {play} ({how}): {verdict}")
    for p in got:
        if p["n"] not in [f[0] for f in faults] and p["glitch"]:
            failures.append(f"play {p['n']} has no fault but was found {p['glitch']}")
    return failures


def program_run(setting, loaded, seed, keep, wine_debug):
    """The real program under the whole-program tests' rig (openbox on its
    own Xvfb, as on a user's desktop), driven as a user would: Next! once,
    the sound saved through the dialog (the file is the sound every play
    must match, to within the file's one-less scale), then Play pressed from
    5 s to 60 s after the start, every 1.4 s."""
    from rig import NEXT_FACE, PLAY_FACE
    from shell_rig import ShellRig, read_wav_samples, wait_for_first_frame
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
        rig.pulse_debug_log()
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture, timed=True)
        presses = []
        with rig.busy_machine(2 if loaded else 0), open(rig.tmp / "wine.log", "w") as wine_log:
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
        clock = recorder.clock()
        # The device is sent trunc(x * 32766) and the file holds trunc(x * 32765):
        # a frame is right when it is within one of the file's value and of its sign.
        sent = np.where(file_values[1:] > 0, file_values[1:] + 1, np.where(file_values[1:] < 0, file_values[1:] - 1, 0))
        plays = []
        at = 0
        for n, pressed in enumerate(presses):
            start = locate(mono, file_values[1:], at, exact=True)
            record = {"n": n, "pressed_s": pressed - launched}
            if start is None:
                record.update(glitch="not heard", fault_s=None, latency_ms=None)
                plays.append(record)
                continue
            record["latency_ms"] = 1000.0 * (clock.time_of(start) - pressed)
            seg = mono[start:start + len(sent)]
            ok = seg.size == len(sent) and np.all((seg == sent) | (seg == file_values[1:]))
            if ok:
                record.update(glitch=None, fault_s=None)
            else:
                bad = int(np.flatnonzero((seg != sent[:seg.size]) & (seg != file_values[1:1 + seg.size]))[0]) \
                    if seg.size else 0
                record.update(glitch=classify(mono, sent, start, bad, block_delays(mono, sent, start), True),
                              fault_s=clock.time_of(start + bad) - launched)
            plays.append(record)
            at = silence_after(mono, start + len(sent) // 2, exact=True)
        buffer_ms, sink_ms, node_ms = latency_sample.figures()
        result = {"setting": setting, "loaded": loaded, "seed": seed, "plays": plays, "restarts": None,
                  "left_right_differ": differ, "server_underruns": rig.pulse_underruns(),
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
        with rig.busy_machine(2 if loaded else 0):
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
    parser = argparse.ArgumentParser()
    parser.add_argument("--settings", default=",".join(SETTINGS))
    parser.add_argument("--loads", default="idle,loaded")
    parser.add_argument("--plays", type=int, default=100)
    parser.add_argument("--program", action="store_true")
    parser.add_argument("--wine-debug", default=None)
    parser.add_argument("--keep", default=None)
    parser.add_argument("--seed", type=int, default=7000)
    parser.add_argument("--reanalyse", nargs="*", default=None, help="kept run folders to read again")
    parser.add_argument("--pollgaps", type=int, default=None, help="ms of the probe's pollgaps step, for each load")
    parser.add_argument("--check-comparison", nargs="*", default=None,
                        help="kept clean runs into which faults are written and must be found")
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
