"""Audio playback figures on the real wave-out device under Wine, recorded
from a PulseAudio null sink: the latency from Play to the first sample
reaching the device, the feeder thread's CPU use idle and playing, and the
glitches found in a long run of recorded plays.

    ZINNETAR_BIN=build/win32/bin /usr/bin/python3 bench/audio_bench.py [PLAYS]

Needs the Windows build (audio_play_probe.exe) and tools/setup.sh's packages."""
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
import audio_recording  # noqa: E402
from bench_rig import count_glitches  # noqa: E402
from facts import BYTES_PER_MS, QUARTER_FRAMES, RATE  # noqa: E402
from recordings import read_recording  # noqa: E402
from rig import Rig, windows_path  # noqa: E402

PROBE = "audio_play_probe.exe"
SEED = 4321
QUARTER_MS = 1000 * QUARTER_FRAMES / RATE
CPU_SECONDS = 10


def run_probe(rig, steps, timeout):
    out = rig.tmp / "probe"
    out.mkdir(exist_ok=True)
    code, output = rig.wine_output(PROBE, windows_path(out), str(SEED), *steps, timeout=timeout)
    lines = output.splitlines()
    if code != 0 or lines[-1:] != ["done"]:
        raise RuntimeError(f"probe ended with {code}: {lines[-5:]}")
    return lines, out


def recorded_plays(plays):
    with Rig(display=False, pulse=True) as rig:
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture)
        started = time.monotonic()
        lines, out = run_probe(rig, ["open", "wait", "500"] + ["play"] * plays + ["wait", "600", "close"],
                               timeout=60 + 3 * plays)
        seconds = time.monotonic() - started
        time.sleep(0.5)
        rig.stop_recording(recorder)
        played = [line.split() for line in lines if line.startswith("play")]
        sounds = audio_recording.read_sounds(out / "sounds.f64")
        mono, right = read_recording(capture)
        differ = audio_recording.channels_differ(mono, right)
        if differ:
            raise RuntimeError(differ)
        glitches, details = count_glitches(mono, [("play", s) for s in sounds])
        latencies = [int(p[3]) / BYTES_PER_MS for p in played if int(p[3]) >= 0]
        return {"plays": len(sounds), "frames": len(mono), "seconds": seconds, "glitches": glitches,
                "details": details, "latencies": latencies}


def feeder_cpu():
    with Rig(display=False, pulse=True) as rig:
        ms = str(CPU_SECONDS * 1000)
        lines, _ = run_probe(rig, ["open", "wait", "1000", "idle", ms, "busy", ms, "close"], timeout=120)
        figures = {}
        for line in lines:
            parts = line.split()
            if parts[0] in ("idle", "busy") and parts[1] == "thread":
                role, cpu_ms, of_ms = parts[3], float(parts[5]), float(parts[7])
                figures.setdefault(parts[0], {}).setdefault(role, 0.0)
                figures[parts[0]][role] += 100.0 * cpu_ms / of_ms
        return figures


def main():
    plays = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    cpu = feeder_cpu()
    for phase in ("idle", "busy"):
        f = cpu[phase]
        print(f"cpu {phase:4}: feeder {f.get('feeder', 0):.2f} %, main {f.get('main', 0):.2f} %, "
              f"Wine's sound threads {f.get('system', 0):.2f} % of one core over {CPU_SECONDS} s")
    r = recorded_plays(plays)
    lat = r["latencies"]
    tenths = statistics.quantiles(lat, n=10)
    early = sum(1 for x in lat if x < QUARTER_MS * 3)
    print(f"latency Play -> first sample taken by the device: min {min(lat):.1f} ms, 10th percentile "
          f"{tenths[0]:.1f} ms, median {statistics.median(lat):.1f} ms, 90th percentile {tenths[-1]:.1f} ms, "
          f"max {max(lat):.1f} ms over {len(lat)} plays; {early} under three quarters ({QUARTER_MS * 3:.1f} ms)")
    print(f"glitches: {r['glitches']} of {r['plays']} recorded plays ({r['frames']} frames, {r['seconds']:.0f} s)")
    for n, what in r["details"]:
        print(f"  play {n}: {what}")


if __name__ == "__main__":
    main()
