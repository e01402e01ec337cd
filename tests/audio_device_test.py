"""The real wave-out device end to end under Wine: the probe, linked with
the program's own AudioOutput, plays generated sounds into a PulseAudio null
sink whose monitor is recorded, and every play must be heard bit for bit,
whole, in order and between silences. Each opening of the device lasts
under 20 s, and Wine's stream gets the sound server's buffering that
tools/wine-env.sh sets for it: both keep Wine's own underruns out of the
recording on all but a very busy machine.

Not counted, as sound_judge.py has them, with the probe's count of the
program's stream restarts besides (a play the program restarted is never
excused): "Wine's stream ran dry at the sound server" (silence put in,
nothing lost, an underrun logged in the play's time) and "lost on the way
to the device" (one stretch missing, the next play of the same opening of
the device starting that much short of a whole number of the ring's
quarters later). A run with no play heard bit for bit fails.

The feeder thread asks the system's multimedia scheduler for its "Pro
Audio" task, and where the scheduler's library is missing takes the
time-critical priority itself: with avrt.dll switched off it must run at
that priority. Wine's own avrt.dll accepts the task and changes nothing,
so there the feeder keeps the normal priority, which shows that the program
did not force time-critical besides; what the scheduler does for the task
only Windows shows.

Once, the output is left silent for a few seconds after a sound: by then
the device rests, so Wine's stream at the sound server is corked (or gone),
and stays so until Play, whose sound, judged as every other, must be heard
bit for bit.

Then, with no sound server and no ALSA card, the output starts its feeder
all the same, which looks for a device on a growing wait and says so on
the debug channel ("Zinnetar sound: found no device at tick ..."), and the
program goes on."""
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import audio_recording  # noqa: E402
from facts import RATE  # noqa: E402
from recordings import read_recording, recording_frames, wait_for_frames  # noqa: E402
from report import check, finish, part, skipped  # noqa: E402
from rig import Rig, output_folder, windows_path  # noqa: E402

PROBE = "audio_play_probe.exe"
SEED = 1234
PROBE_TIMEOUT = 180
# The output runs for a moment before the first play (a device that has just
# opened may glitch), and the last sound must reach the sink before the close.
SETTLE = ["wait", "500"]
DRAIN = ["wait", "800"]
# ...and reach the recorder, whose own latency is a fifth of a second.
RECORDED_AFTER_S = 0.5
# Without a device the feeder first looks again half a second after the
# start; a second more leaves room for a busy machine.
LOOKS_AFTER_MS = 1500
# Long enough after a sound for the device to rest (the feeder's 2 s of
# silence, and the server's buffering of Wine's stream), then a Play wakes it.
REST_MS = 5000
RESTED_WITHIN_S = 3.5
SCHEDULE = (["open"] + SETTLE + ["play"] * 10 + ["replay", "400"] + ["play"] + ["wait", str(REST_MS)] + ["play"]
            + DRAIN + ["close"]
            + ["open"] + SETTLE + ["play"] * 10 + DRAIN + ["close"])
# The play whose end the device rests after, and the play that wakes it.
RESTS_AFTER = 11
WAKES_AT = 12
STREAM_LOOK_S = 0.1


def run_probe(rig, steps):
    """The probe's output lines and exit code (None if it did not finish), and its folder."""
    out = rig.tmp / "probe"
    out.mkdir(exist_ok=True)
    code, output = rig.wine_output(PROBE, windows_path(out), str(SEED), *steps, timeout=PROBE_TIMEOUT)
    lines = output.splitlines()
    check(code is not None, f"the probe did not finish within {PROBE_TIMEOUT} s: {lines[-5:]}")
    return lines, code, out


def keep_failure(rig, capture, out, lines):
    """The judge's keeper, with the probe's output besides."""
    rig.judge.keep_sound_failure("the plays", [capture], sounds=[out / "sounds.f64"],
                                 texts={"probe.txt": "\n".join(lines) + "\n"})


def field(play, name):
    """A number the probe printed after its name on a play's line."""
    return int(play[play.index(name) + 1])


def excuses_proven(rig, played, found, opening):
    """Judges the plays heard with silence put in or a stretch lost
    (the rig's judge's ran_dry and lost_on_the_way: the next play of the
    same opening of the device shows where a stretch went); counts the
    plays heard bit for bit. Whether every fault was proven."""
    judge = rig.judge
    underruns = rig.server_underruns()
    proven = True
    for n, ((kind, start, _, runs, lost), play) in enumerate(zip(found, played)):
        name = f"{kind} {n}"
        restarts = field(play, "restarts")
        if runs:
            pressed = field(play, "pressed_us") / 1e6
            proven &= judge.ran_dry(name, runs, (pressed, pressed), underruns, restarts)
        elif lost is not None:
            following = [f[1] for f, o in zip(found[n + 1:], opening[n + 1:]) if o == opening[n]][:1]
            proven &= judge.lost_on_the_way(name, start, lost, (following or [None])[0], restarts)
        else:
            judge.heard_bit_for_bit()
    return proven


def watch_streams(rig, looks, done):
    """Until done is set: (Unix time, each stream's corked state) every
    STREAM_LOOK_S, appended to looks."""
    while not done.is_set():
        looks.append((time.time(), rig.sink_inputs_corked()))
        done.wait(STREAM_LOOK_S)


def rests_and_wakes(played, looks):
    """Wine's stream at the sound server is corked or gone a few seconds
    after a sound ends, and stays so until Play; while the Play that woke
    the device sounds, it runs."""
    ended = field(played[RESTS_AFTER], "ended_us") / 1e6
    pressed = field(played[WAKES_AT], "pressed_us") / 1e6
    woken_end = field(played[WAKES_AT], "ended_us") / 1e6
    resting = [states for at, states in looks if ended + RESTED_WITHIN_S <= at < pressed]
    playing = [states for at, states in looks if pressed + 0.5 <= at < woken_end]
    if not check(resting and playing, f"no look at the streams while resting ({len(resting)}) or after the wake "
                                      f"({len(playing)})"):
        return
    rested = check(all(all(states) for states in resting),
                   f"{RESTED_WITHIN_S} s after a sound ended and until Play, Wine's stream still ran: {resting}")
    woken = check(all(states and not any(states) for states in playing),
                  f"while the sound after the rest played, Wine's stream did not run: {playing}")
    if rested and woken:
        print(f"rested: {len(resting)} looks at the streams from {RESTED_WITHIN_S} s after the sound to Play, all "
              f"corked or none; the Play after it ran the stream again")


def plays_heard_bit_for_bit():
    with Rig(display=False, pulse=True) as rig:
        capture = rig.tmp / "capture.raw"
        recorder = rig.record(capture)
        looks = []
        done = threading.Event()
        watcher = threading.Thread(target=watch_streams, args=(rig, looks, done))
        watcher.start()
        try:
            lines, code, out = run_probe(rig, SCHEDULE)
        finally:
            done.set()
            watcher.join()
        wait_for_frames(capture, recording_frames(capture) + int(RECORDED_AFTER_S * RATE), 10)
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
        rests_and_wakes(played, looks)

        sounds = audio_recording.read_sounds(out / "sounds.f64")
        if not check(len(sounds) == len(played) == SCHEDULE.count("play") + SCHEDULE.count("replay"),
                     f"{len(sounds)} sounds written, {len(played)} played"):
            return
        left, right = read_recording(capture)
        differ = audio_recording.channels_differ(left, right)
        found, problem = audio_recording.check_recording(left, [(p[0], s) for p, s in zip(played, sounds)],
                                                         silence_put_in=True, stretch_lost=True)
        if not (check(differ is None, differ) and check(problem is None, problem)):
            keep_failure(rig, capture, out, lines)
            return
        if not excuses_proven(rig, played, found, opening):
            keep_failure(rig, capture, out, lines)
        cuts = [cut for kind, _, cut, _, _ in found if kind == "replay"]
        print(f"{len(found)} plays found in {len(left)} recorded frames; Play again after {cuts[0]} frames restarted "
              f"from the first")


THREAD_PRIORITY_NORMAL = 0
THREAD_PRIORITY_TIME_CRITICAL = 15
# (what, Wine's library settings beside the run command's, the feeder's priority)
PRIORITY_CASES = [
    ("with the scheduler's library", "", THREAD_PRIORITY_NORMAL),
    ("without it", "avrt=d", THREAD_PRIORITY_TIME_CRITICAL),
]


def feeder_priority():
    with Rig(display=False, pulse=True) as rig:
        for what, overrides, expected in PRIORITY_CASES:
            env = dict(rig.env)
            env["WINEDLLOVERRIDES"] = ";".join(o for o in (env.get("WINEDLLOVERRIDES", ""), overrides) if o)
            out = rig.tmp / "probe"
            out.mkdir(exist_ok=True)
            code, output = rig.wine_output(PROBE, windows_path(out), str(SEED), "open", "priority", "close",
                                           timeout=PROBE_TIMEOUT, env=env)
            lines = output.splitlines()
            if not check(code == 0 and lines[-1:] == ["done"] and lines[0].startswith("open 1 "),
                         f"{what}: the probe ended with {code}: {lines}"):
                continue
            check(f"priority {expected}" in lines, f"{what}: the feeder runs at {lines[1:2]}, not priority {expected}")


def no_device_is_looked_for():
    cards = [p for p in (Path("/dev/snd"), Path("/proc/asound/cards")) if p.exists()]
    if cards:
        skipped("the run without a sound device", f"this machine has ALSA sound ({', '.join(map(str, cards))})")
        return
    with Rig(display=False, pulse=False) as rig:
        # Wine prints the program's own account of its tries on its debug channel.
        env = dict(rig.env, WINEDEBUG="warn+seh")
        debug = rig.tmp / "debug.txt"
        out = rig.tmp / "probe"
        out.mkdir(exist_ok=True)
        with open(debug, "wb") as channel:
            code, output = rig.wine_output(PROBE, windows_path(out), str(SEED),
                                           "open", "press", "300", "wait", f"{LOOKS_AFTER_MS}", "close", "open", "close",
                                           timeout=PROBE_TIMEOUT, env=env, stderr=channel)
        lines = output.splitlines()
        if not check(code == 0 and lines[-1:] == ["done"], f"probe ended with {code}: {lines}"):
            return
        opens = [line for line in lines if line.startswith("open")]
        check(opens == ["open 1 devices 0 own_threads 1 2"] * 2,
              f"without a sound server the output must start its feeder all the same, to look for a device: {opens}")
        check("press playing 1 cursor 0" in lines, f"Play without a device must set the flag and fill nothing: {lines}")
        looks = [line for line in debug.read_text(errors="replace").splitlines()
                 if "Zinnetar sound: found no device at tick " in line]
        check(looks, f"the feeder did not say it looked for a device and found none: {debug.read_text()[-2000:]}")
        print(f"without a sound server or ALSA card: the feeder started and looked for a device; {len(looks)} "
              f"looks told, the first: {looks[:1]}")


def main():
    output_folder("audio_device")
    with part("plays heard bit for bit"):
        plays_heard_bit_for_bit()
    with part("the feeder's priority"):
        feeder_priority()
    with part("no device"):
        no_device_is_looked_for()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
