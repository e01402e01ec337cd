"""The real wave-out device end to end under Wine: the probe, linked with
the program's own AudioOutput, plays generated sounds into a PulseAudio null
sink whose monitor is recorded, and every play must be heard bit for bit,
whole, in order and between silences. Each opening of the device lasts
under 20 s, and Wine's stream gets the sound server's buffering that
tools/wine-env.sh sets for it: both keep Wine's own underruns out of the
recording on all but a very busy machine. There Wine's stream can still run
dry at the server, and Wine's driver then sends silence before the stream
goes on: a play heard whole with such silence in it, nothing lost, is not
counted when the server logged an underrun of Wine's stream in its time,
and fails otherwise. Wine's driver may also drop the oldest of a full store
of the stream: a play heard with one stretch missing and nothing else wrong
is not counted when the next play of the same opening starts that much
short of a whole number of the ring's quarters later, and fails otherwise.
Then, with no sound server and no ALSA card, opening
the output must fail quietly and the program go on."""
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import audio_recording  # noqa: E402
from rig import Rig, check, failures, finish, read_recording, windows_path  # noqa: E402

PROBE = "audio_play_probe.exe"
SEED = 1234
PROBE_TIMEOUT = 180
# The output runs for a moment before the first play (a device that has just
# opened may glitch), and the last sound must reach the sink before the close.
SETTLE = ["wait", "500"]
DRAIN = ["wait", "800"]
# How long after the feeder has taken a sound's last value that value may
# still be on its way to the sink: at most the ring (181 ms), the 100 ms
# Wine's wave-out copies ahead of the position, and the 400 ms the server
# holds of Wine's stream, sink latency included ("Final latency" in its log).
SOUND_PATH_S = 0.7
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
    shutil.copy(capture.parent / "pulse.log", kept)
    (kept / "probe.txt").write_text("\n".join(lines) + "\n")
    print(f"recording and sounds kept in {kept}")


def field(play, name):
    """A number the probe printed after its name on a play's line."""
    return int(play[play.index(name) + 1])


def wine_ran_dry(rig, played, found):
    """The plays heard whole but with silence put in that the sound server
    explains: an underrun of Wine's stream logged in the play's time for
    each run of silence, and no stream restart of the program's in the
    play. Any other run of silence fails its play."""
    underruns = rig.server_underruns()
    used = set()
    excused = []
    for n, ((kind, _, _, runs, _), play) in enumerate(zip(found, played)):
        if not runs:
            continue
        begun = field(play, "pressed_us") / 1e6
        matched = audio_recording.underruns_for(runs, underruns, begun,
                                                field(play, "ended_us") / 1e6 + SOUND_PATH_S, used)
        silence = ", ".join(f"{frames} frames before frame {frame} of the sound (recording frame {at})"
                            for frame, at, frames in runs)
        said = "no underrun" if underruns is not None else "nothing readable (no server log)"
        explained = check(matched is not None, f"{kind} {n}: silence put in, {silence}, nothing lost, but the sound "
                                               f"server logged {said} of Wine's stream in that play's time")
        if explained and check(field(play, "restarts") == 0, f"{kind} {n}: the program restarted the stream "
                                                              "while it played"):
            at = ", ".join(f"{earliest - begun:.3f} s after the press, '{stream}'" for earliest, _, stream in matched)
            print(f"{kind} {n}: Wine's stream ran dry at the sound server (underrun logged at {at}; silence put in, "
                  f"{silence}, nothing lost); this play is not counted")
            excused.append(n)
    return excused


def lost_on_the_way(found, played, opening):
    """The plays heard with one stretch missing that the next play of the
    same opening of the device shows lost on the way to the sink (its
    start moved by just that, against the quarters of the ring), with no
    stream restart of the program's in the play. Any other fails its play."""
    excused = []
    for n, ((kind, start, _, _, lost), play) in enumerate(zip(found, played)):
        if lost is None:
            continue
        frame, missing = lost
        following = [f[1] for f, o in zip(found[n + 1:], opening[n + 1:]) if o == opening[n]][:1]
        said = (f"the next play starts {(following[0] - start) % audio_recording.QUARTER_FRAMES} frames past a "
                f"quarter of the ring from this one" if following else "no play followed in that opening")
        if check(bool(following) and audio_recording.stream_lost(start, missing, following[0]),
                 f"{kind} {n}: {missing} frames missing from frame {frame} of the sound, the rest heard unchanged, "
                 f"but {said}, so the stream did not lose them on the way") \
                and check(field(play, "restarts") == 0, f"{kind} {n}: the program restarted the stream while it "
                                                         "played"):
            print(f"{kind} {n}: {missing} frames missing from frame {frame} of the sound, and the next play starts "
                  f"that much short of a whole number of quarters later: lost on the way to the sink (Wine's driver "
                  f"drops the oldest of its full store); this play is not counted")
            excused.append(n)
    return excused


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
        # Which opening of the device each play was in: a new opening starts a new ring.
        opening = [sum(1 for earlier in lines[:i] if earlier.startswith("open"))
                   for i, line in enumerate(lines) if line.startswith(("play", "replay"))]
        check(all(field(p, "ended") == 1 for p in played), f"a sound did not play to its end: {played}")

        sounds = audio_recording.read_sounds(out / "sounds.f64")
        if not check(len(sounds) == len(played) == SCHEDULE.count("play") + SCHEDULE.count("replay"),
                     f"{len(sounds)} sounds written, {len(played)} played"):
            return
        left, right = read_recording(capture)
        differ = audio_recording.channels_differ(left, right)
        found, problem = audio_recording.check_recording(left, [(p[0], s) for p, s in zip(played, sounds)],
                                                         silence_put_in=True, stretch_lost=True)
        if not (check(differ is None, differ) and check(problem is None, problem)):
            keep_failure(capture, out, lines)
            return
        failed_before = len(failures())
        excused = wine_ran_dry(rig, played, found) + lost_on_the_way(found, played, opening)
        if len(failures()) > failed_before:
            keep_failure(capture, out, lines)
        cuts = [cut for kind, _, cut, _, _ in found if kind == "replay"]
        clean = sum(1 for _, _, _, runs, lost in found if not runs and lost is None)
        # A run whose every play Wine's stream spoilt has shown nothing of the program's.
        check(clean > 0, f"no play was heard bit for bit: all {len(found)} had silence put in or a stretch lost")
        print(f"{clean} plays heard bit for bit in {len(left)} recorded frames, {len(excused)} not counted; "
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
