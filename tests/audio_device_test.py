"""The real wave-out device end to end under Wine: the probe, linked with
the program's own AudioOutput, plays generated sounds into a PulseAudio null
sink whose monitor is recorded, and every play must be heard bit for bit,
whole, in order and between silences. Each opening of the device lasts
under 20 s, and Wine gets 100 ms of PulseAudio buffering (see
audio_recording.steady_wine_stream): both keep Wine's own underruns out of
the recording. Then, with no sound server and no ALSA card, opening the
output must fail quietly and the program go on."""
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import audio_recording  # noqa: E402
from rig import Rig, wait_until  # noqa: E402

PROBE = "audio_play_probe.exe"
SEED = 1234
PROBE_TIMEOUT = 180
# The output runs for a moment before the first play (a device that has just
# opened may glitch), and the last sound must reach the sink before the close.
SETTLE = ["wait", "500"]
DRAIN = ["wait", "600"]
SCHEDULE = (["open"] + SETTLE + ["play"] * 10 + ["replay", "400"] + ["play"] + DRAIN + ["close"]
            + ["open"] + SETTLE + ["play"] * 10 + DRAIN + ["close"])


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def run_probe(rig, steps):
    """The probe's output lines and exit code."""
    out = rig.tmp / "probe"
    out.mkdir(exist_ok=True)
    probe = rig.wine(PROBE, windows_path(out), str(SEED), *steps, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                     text=True)
    try:
        stdout, _ = probe.communicate(timeout=PROBE_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the probe did not finish within {PROBE_TIMEOUT} s")
    return stdout.splitlines(), probe.returncode, out


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def plays_heard_bit_for_bit():
    with Rig(display=False, pulse=True) as rig:
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture)
        expect(wait_until(lambda: capture.exists() and capture.stat().st_size > 0, 10), "parec recorded nothing")
        audio_recording.steady_wine_stream(rig)
        lines, code, out = run_probe(rig, SCHEDULE)
        time.sleep(0.5)
        rig.stop_recording(recorder)

        expect(code == 0 and lines[-1:] == ["done"], f"probe ended with {code}: {lines}")
        opens = [line for line in lines if line.startswith("open")]
        # The feeder is the one thread besides the main one that runs this program's code.
        expect(opens == [opens[0]] * 2 and opens[0].startswith("open 1 ") and opens[0].endswith("own_threads 1 2"),
               f"the output did not open with its feeder: {opens}")
        played = [line.split() for line in lines if line.startswith(("play", "replay"))]
        expect(all(p[-1] == "1" for p in played), f"a sound did not play to its end: {played}")

        sounds = audio_recording.read_sounds(out / "sounds.f64")
        expect(len(sounds) == len(played) == SCHEDULE.count("play") + SCHEDULE.count("replay"),
               f"{len(sounds)} sounds written, {len(played)} played")
        mono = audio_recording.read_recording(capture)
        try:
            found = audio_recording.check_recording(mono, [(p[0], s) for p, s in zip(played, sounds)])
        except AssertionError:
            kept = Path(tempfile.mkdtemp(prefix="zinnetar-audio-failure-"))
            shutil.copy(capture, kept)
            shutil.copy(out / "sounds.f64", kept)
            (kept / "probe.txt").write_text("\n".join(lines) + "\n")
            print(f"recording and sounds kept in {kept}")
            raise
        cuts = [cut for kind, _, cut in found if kind == "replay"]
        print(f"{len(found)} plays heard bit for bit in {len(mono)} recorded frames; "
              f"Play again after {cuts[0]} frames restarted from the first")


def no_device_fails_quietly():
    cards = [p for p in (Path("/dev/snd"), Path("/proc/asound/cards")) if p.exists()]
    if cards:
        print(f"no-device check skipped: this machine has ALSA sound ({', '.join(map(str, cards))})")
        return
    with Rig(display=False, pulse=False) as rig:
        lines, code, _ = run_probe(rig, ["open", "press", "300", "close", "open", "close"])
        expect(code == 0 and lines[-1:] == ["done"], f"probe ended with {code}: {lines}")
        opens = [line for line in lines if line.startswith("open")]
        expect(opens == ["open 0 devices 0 own_threads 1 1"] * 2,
               f"without a sound server the output must fail to open and start no thread: {opens}")
        expect("press playing 1 cursor 0" in lines, f"Play without a device must set the flag and fill nothing: {lines}")
        print("without a sound server or ALSA card: openAudioOutput() false, no feeder, the program went on")


def main():
    plays_heard_bit_for_bit()
    no_device_fails_quietly()


if __name__ == "__main__":
    main()
