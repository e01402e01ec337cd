"""The real wave-out device end to end under Wine: the probe, linked with
the program's own AudioOutput, plays generated sounds into a PulseAudio null
sink whose monitor is recorded, and every play must be heard bit for bit,
whole, in order and between silences. Each opening of the device lasts
under 20 s, and Wine's stream gets the sound server's buffering that
tools/wine-env.sh sets for it: both keep Wine's own underruns out of the
recording. Then, with no sound server and no ALSA card, opening the output
must fail quietly and the program go on."""
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import audio_recording  # noqa: E402
from rig import Rig, check, finish, read_recording, windows_path  # noqa: E402

PROBE = "audio_play_probe.exe"
SEED = 1234
PROBE_TIMEOUT = 180
# The output runs for a moment before the first play (a device that has just
# opened may glitch), and the last sound must reach the sink before the close.
SETTLE = ["wait", "500"]
DRAIN = ["wait", "600"]
SCHEDULE = (["open"] + SETTLE + ["play"] * 10 + ["replay", "400"] + ["play"] + DRAIN + ["close"]
            + ["open"] + SETTLE + ["play"] * 10 + DRAIN + ["close"])


def run_probe(rig, steps):
    """The probe's output lines and exit code (None if it did not finish), and its folder."""
    out = rig.tmp / "probe"
    out.mkdir(exist_ok=True)
    code, output = rig.wine_output(PROBE, windows_path(out), str(SEED), *steps, timeout=PROBE_TIMEOUT)
    lines = output.splitlines()
    check(code is not None, f"the probe did not finish within {PROBE_TIMEOUT} s: {lines[-5:]}")
    return lines, code, out


def keep_failure(capture, out, lines):
    kept = Path(tempfile.mkdtemp(prefix="zinnetar-audio-failure-"))
    shutil.copy(capture, kept)
    shutil.copy(out / "sounds.f64", kept)
    (kept / "probe.txt").write_text("\n".join(lines) + "\n")
    print(f"recording and sounds kept in {kept}")


def plays_heard_bit_for_bit():
    with Rig(display=False, pulse=True) as rig:
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture)
        lines, code, out = run_probe(rig, SCHEDULE)
        time.sleep(0.5)
        rig.stop_recording(recorder)

        if not check(code == 0 and lines[-1:] == ["done"], f"probe ended with {code}: {lines}"):
            return
        opens = [line for line in lines if line.startswith("open")]
        # The feeder is the one thread besides the main one that runs this program's code.
        check(opens == [opens[0]] * 2 and opens[0].startswith("open 1 ") and opens[0].endswith("own_threads 1 2"),
              f"the output did not open with its feeder: {opens}")
        played = [line.split() for line in lines if line.startswith(("play", "replay"))]
        check(all(p[-1] == "1" for p in played), f"a sound did not play to its end: {played}")

        sounds = audio_recording.read_sounds(out / "sounds.f64")
        if not check(len(sounds) == len(played) == SCHEDULE.count("play") + SCHEDULE.count("replay"),
                     f"{len(sounds)} sounds written, {len(played)} played"):
            return
        left, right = read_recording(capture)
        differ = audio_recording.channels_differ(left, right)
        found, problem = audio_recording.check_recording(left, [(p[0], s) for p, s in zip(played, sounds)])
        if not (check(differ is None, differ) and check(problem is None, problem)):
            keep_failure(capture, out, lines)
            return
        cuts = [cut for kind, _, cut in found if kind == "replay"]
        print(f"{len(found)} plays heard bit for bit in {len(left)} recorded frames; "
              f"Play again after {cuts[0]} frames restarted from the first")


def no_device_fails_quietly():
    cards = [p for p in (Path("/dev/snd"), Path("/proc/asound/cards")) if p.exists()]
    if cards:
        print(f"no-device check skipped: this machine has ALSA sound ({', '.join(map(str, cards))})")
        return
    with Rig(display=False, pulse=False) as rig:
        lines, code, _ = run_probe(rig, ["open", "press", "300", "close", "open", "close"])
        if not check(code == 0 and lines[-1:] == ["done"], f"probe ended with {code}: {lines}"):
            return
        opens = [line for line in lines if line.startswith("open")]
        check(opens == ["open 0 devices 0 own_threads 1 1"] * 2,
              f"without a sound server the output must fail to open and start no thread: {opens}")
        check("press playing 1 cursor 0" in lines, f"Play without a device must set the flag and fill nothing: {lines}")
        print("without a sound server or ALSA card: openAudioOutput() false, no feeder, the program went on")


def main():
    plays_heard_bit_for_bit()
    no_device_fails_quietly()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
