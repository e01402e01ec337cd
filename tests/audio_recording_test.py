"""The readers the sound tests judge by (audio_recording.py, the server log's
readers in recordings.py) and the sound judge's definitions of what a play
heard is and its window (sound_judge.py), on
made-up recordings and logs: a run of silence put into a sound with nothing
lost is told apart from every other fault of a recording, a lost stretch
from a skipped one, and the sound server's log gives the underruns of a
stream in wall-clock time, and nothing else."""
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import audio_recording  # noqa: E402
import sound_judge  # noqa: E402
from recordings import logged_underruns, server_underruns  # noqa: E402
from report import check, finish  # noqa: E402
from sound_judge import UNDERRUN_WINDOW_S, underrun_window  # noqa: E402

GAP = 300


def made_sound(frames=6000):
    """A sound as the stream sends one: leading zeros, then a tone with
    noise, so that no stretch of it repeats another."""
    t = np.arange(frames)
    noise = np.random.default_rng(7).integers(-40, 40, frames)
    v = (9000 * np.sin(2 * np.pi * 97 * t / 44100) + noise).astype(np.int32)
    v[:3] = 0
    return v


SOUND = made_sound()
Z = np.zeros


def between_silences(*parts):
    return np.concatenate([Z(GAP, np.int32), *parts, Z(GAP, np.int32)]).astype(np.int32)


def recordings():
    """(name, recording, silence_put_in, expected runs or None for a fault)."""
    s = SOUND
    stale = s[1000:1500]
    return [
        ("heard whole", between_silences(s), True, []),
        ("silence put in, nothing lost", between_silences(s[:2345], Z(700), s[2345:]), True,
         [(2345, GAP + 2345, 700)]),
        ("two runs put in", between_silences(s[:1000], Z(50), s[1000:4000], Z(9), s[4000:]), True,
         [(1000, GAP + 1000, 50), (4000, GAP + 4050, 9)]),
        ("silence put in, but the check is strict", between_silences(s[:2345], Z(700), s[2345:]), False, None),
        ("frames lost after the silence", between_silences(s[:2345], Z(700), s[2355:]), True, None),
        ("silence over the sound", between_silences(s[:2345], Z(700), s[3045:]), True, None),
        ("frames lost, no silence", between_silences(s[:2345], s[2346:]), True, None),
        ("stale ring data put in", between_silences(s[:2345], stale, s[2345:]), True, None),
        ("stale data, then silence", between_silences(s[:2345], stale, Z(100), s[2345:]), True, None),
        ("a value off by one", between_silences(s[:2345], s[2345:2346] + 1, s[2346:]), True, None),
        ("silence, then one value wrong", between_silences(s[:2345], Z(700), s[2345:2346] - 1, s[2346:]),
         True, None),
        ("the sound ends in silence put in", between_silences(s[:5990]), True, None),
    ]


def plays_are_judged():
    for name, mono, silence_put_in, runs in recordings():
        found, problem = audio_recording.check_recording(mono, [("play", SOUND)], silence_put_in)
        if runs is None:
            check(problem is not None, f"{name}: not found wrong")
        else:
            check(problem is None and found[0][1] == GAP and found[0][3] == runs,
                  f"{name}: {problem}, found {found}, expected runs {runs}")


def stretch_lost_is_handed_on():
    """With stretch_lost a play missing one stretch is found, with the
    stretch, for the next play to judge; what follows it is read from where
    the shortened sound ends."""
    s = SOUND
    mono = between_silences(s[:2345], s[3227:], Z(500, np.int32), s)
    found, problem = audio_recording.check_recording(mono, [("play", s), ("play", s)], stretch_lost=True)
    check(problem is None and [f[4] for f in found] == [(2345, 882), None]
          and found[1][1] == GAP + len(s) - 882 + 500,
          f"stretch lost: {problem}, {found and [(f[1], f[4]) for f in found]}")
    mono = between_silences(s[:2345], s[3227:5000], s[5100:])
    _, problem = audio_recording.check_recording(mono, [("play", s)], stretch_lost=True)
    check(problem is not None, "two stretches lost passed as one")


def replay_with_silence_put_in():
    s = SOUND
    mono = between_silences(s[:2000], s[:3100], Z(321), s[3100:])
    found, problem = audio_recording.check_recording(mono, [("replay", s)], silence_put_in=True)
    check(problem is None and found[0][2] == 2000 and found[0][3] == [(3100, GAP + 5100, 321)],
          f"replay: {problem}, {found}")
    _, problem = audio_recording.check_recording(mono, [("replay", s)])
    check(problem is not None, "replay with silence put in passed the strict check")


def within_a_tolerance():
    """As a file's values are compared with what was sent: off by one, the
    sign kept. Values the tolerance takes for zero right where the sound
    goes on must not shift the run."""
    s = SOUND.copy()
    s[2400:2403] = [1, 0, -1]
    sent = s + np.where(s > 1, 1, 0)

    agree = sound_judge.sent_matches_file
    for at, frames in ((2400, 200), (2401, 200), (2403, 1), (5000, 3000)):
        mono = between_silences(sent[:at], Z(frames), sent[at:])
        heard = sound_judge.heard_from(mono, GAP, s, True, agree)
        ok = heard is not None and heard[0] == GAP + len(s) + frames and len(heard[1]) == 1 \
            and heard[1][0][2] == frames
        check(ok, f"tolerant: {frames} frames before frame {at}: {heard and heard[1]}")
    lost = between_silences(sent[:2400], Z(200), sent[2410:])
    check(sound_judge.heard_from(lost, GAP, s, True, agree) is None, "tolerant: frames lost were not found")


LOG = """\
(   0.001|   0.000) I: [pulseaudio] main.c: Daemon startup complete.
(   0.050|   0.049) I: [pulseaudio] client.c: Freed 0 "pactl"
(   0.064|   0.014) I: [pulseaudio] client.c: Freed 1 "zinnetar-rig-clock-0"
(   0.096|   0.032) I: [pulseaudio] client.c: Freed 2 "zinnetar-rig-clock-1"
(   2.506|   2.410) D: [null-sink] protocol-native.c: Requesting rewind due to end of underrun.
(  12.125|   9.619) D: [null-sink] protocol-native.c: Implicit underrun of 'audio stream #1'
(  12.130|   0.005) D: [null-sink] protocol-native.c: Requesting rewind due to end of underrun.
(  13.000|   0.870) D: [null-sink] protocol-native.c: Implicit drain of 'audio stream #1'
(  14.250|   1.250) D: [null-sink] protocol-native.c: Actual underrun of 'audio stream #2'
(  15.000|   0.750) I: [pulseaudio] client.c: Freed 3 "audio_play_probe.exe"
"""


def server_log_is_read():
    marks = [("zinnetar-rig-clock-0", 1000.000, 1000.100), ("zinnetar-rig-clock-1", 1000.090, 1000.110),
             ("zinnetar-rig-clock-2", 1000.120, 1000.130)]
    got = server_underruns(LOG, marks)
    # The second bracket is the narrowest: the log's 0.096 s is 999.994 to 1000.014.
    expected = [(999.994 + 12.125, 1000.014 + 12.125, "audio stream #1"),
                (999.994 + 14.250, 1000.014 + 14.250, "audio stream #2")]
    check(got is not None and len(got) == 2 and all(
        abs(a - c) < 1e-6 and abs(b - d) < 1e-6 and n == m for (a, b, n), (c, d, m) in zip(got, expected)),
        f"server log: {got}, expected {expected}")
    check(server_underruns(LOG, [("zinnetar-rig-clock-9", 1.0, 2.0)]) is None,
          "server log: underruns read without a clock mark in the log")
    # The "end of underrun" lines are no underruns.
    check(logged_underruns(LOG) == [(12.125, "audio stream #1"), (14.25, "audio stream #2")],
          f"server log: underruns logged {logged_underruns(LOG)}")


def underrun_window_follows_the_press():
    """An underrun explains silence put in from the press to the window after
    it, later by the silence; a press made by a second process may have
    reached the program any time until its call returned."""
    cases = [  # (press span, runs of silence, expected window)
        ((100.0, 100.0), [(100, 1000, 0)], (100.0, 100.0 + UNDERRUN_WINDOW_S)),
        ((100.0, 100.0), [(100, 1000, 4410)], (100.0, 100.1 + UNDERRUN_WINDOW_S)),
        ((100.0, 100.0), [(100, 1000, 2205), (900, 3000, 2205)], (100.0, 100.1 + UNDERRUN_WINDOW_S)),
        ((100.0, 100.5), [(100, 1000, 0)], (100.0, 100.5 + UNDERRUN_WINDOW_S)),
    ]
    for span, runs, want in cases:
        got = underrun_window(span, runs)
        check(abs(got[0] - want[0]) < 1e-9 and abs(got[1] - want[1]) < 1e-9,
              f"underrun window for a press in {span} with silence {runs}: {got}, wanted {want}")


def underruns_are_given_once():
    underruns = [(10.0, 10.02, "a"), (10.5, 10.52, "a"), (20.0, 20.02, "b")]
    run = (100, 1000, 50)
    cases = [  # (runs, begun, ended, used before, expected indexes or None)
        ([run], 9.0, 11.0, set(), [0]),
        ([run, run], 9.0, 11.0, set(), [0, 1]),
        ([run, run, run], 9.0, 11.0, set(), None),
        ([run], 9.0, 11.0, {0, 1}, None),
        ([run], 10.01, 10.3, set(), [0]),      # the bracket reaches into the window
        ([run], 10.03, 10.4, set(), None),
        ([run], 11.0, 19.99, set(), None),
    ]
    for runs, begun, ended, used, expected in cases:
        before = set(used)
        got = sound_judge.underruns_for(runs, underruns, begun, ended, used)
        want = None if expected is None else [underruns[u] for u in expected]
        check(got == want and used == (before if expected is None else before | set(expected)),
              f"underruns for {len(runs)} runs in {begun}..{ended}, used {before}: {got}, used now {used}")
    check(sound_judge.underruns_for([run], None, 0.0, 99.0, set()) is None, "underruns given without a log")


def whole_play_is_waited_for():
    """A play is recorded whole only when its sound has been followed to its
    end, however late it began; quiet is counted from the last sound."""
    least, sound, tail = 100, 50, 5
    rows = [
        ("too short, sound whole", np.concatenate([Z(10), np.ones(50), Z(30)]), False),
        ("long enough, silent", Z(400), False),
        ("long enough, sound whole", np.concatenate([Z(10), np.ones(50), Z(45)]), True),
        ("sound begun late, its end not yet in", np.concatenate([Z(90), np.ones(40)]), False),
        ("sound begun late, no tail yet", np.concatenate([Z(90), np.ones(50), Z(4)]), False),
        ("sound begun late, with its tail", np.concatenate([Z(90), np.ones(50), Z(5)]), True),
        ("sound cut short, begun late", np.concatenate([Z(90), np.ones(20), Z(35)]), True),
    ]
    for name, after, want in rows:
        got = audio_recording.play_recorded(after, least, sound, tail)
        check(got == want, f"play recorded, {name}: {got}, wanted {want}")
    quiet = [
        ("silence only", Z(20), 20, True),
        ("silence only, too short", Z(19), 20, False),
        ("quiet after the sound", np.concatenate([np.ones(30), Z(20)]), 20, True),
        ("quiet after the sound, too short", np.concatenate([np.ones(30), Z(19)]), 20, False),
        ("sound again after a pause", np.concatenate([np.ones(3), Z(40), np.ones(1), Z(5)]), 20, False),
    ]
    for name, after, frames, want in quiet:
        got = audio_recording.quiet_recorded(after, frames)
        check(got == want, f"quiet recorded, {name}: {got}, wanted {want}")


def lost_stretches_are_told_apart():
    """One stretch of a sound missing, all the rest unchanged, is found with
    where and how much; anything more wrong is not. The next sound then says
    whether the stream lost it: the program's quarters shifted by just that."""
    s = SOUND
    q = audio_recording.QUARTER_FRAMES
    rows = [  # (name, recording, stop or None, expected)
        ("heard whole", between_silences(s), None, None),
        ("882 frames missing", between_silences(s[:2345], s[3227:]), None, (2345, 882)),
        ("one frame missing", between_silences(s[:4000], s[4001:]), None, (4000, 1)),
        ("a quarter's worth missing", between_silences(s[:2345], s[2345 + q:]), None, None),
        ("missing, and a value wrong after", between_silences(s[:2345], s[3227:5000], s[5000:5001] + 1, s[5001:]),
         None, None),
        ("missing, and silence put in after", between_silences(s[:2345], s[3227:5000], Z(50), s[5000:]), None, None),
        ("missing, and more missing after", between_silences(s[:2345], s[3227:5000], s[5100:]), None, None),
        ("stale data in place of some", between_silences(s[:2345], s[1000:1882], s[3227:]), None, None),
        ("the end missing", between_silences(s[:5100]), None, None),
        ("cut short, 441 missing", between_silences(s[:1500], s[1941:4000]), GAP + 1500 + 2059, (1500, 441)),
        ("cut short, heard whole", between_silences(s[:4000]), GAP + 4000, None),
        ("cut short, a value wrong", between_silences(s[:1500], s[1500:1501] - 1, s[1501:4000]), GAP + 4000, None),
    ]
    for name, mono, stop, want in rows:
        got = sound_judge.missing_stretch(mono, GAP, s, stop=stop)
        check(got == want, f"missing stretch, {name}: {got}, wanted {want}")
    starts = [  # (next sound's start after one at 1000 with 882 lost, lost on the way)
        (1000 + 3 * q - 882, True),
        (1000 + 3 * q, False),        # the quarters did not move: the program skipped them
        (1000 + 3 * q - 881, False),
        (1000 + 3 * q - 882 + 1497, False),  # and silence put in besides
    ]
    for next_start, want in starts:
        got = sound_judge.stream_lost(1000, 882, next_start)
        check(got == want, f"stream lost 882 frames, next sound at {next_start}: {got}, wanted {want}")
    check(not sound_judge.stream_lost(1000, q, 1000 + 2 * q), "a whole quarter lost is taken for the stream's")


def main():
    whole_play_is_waited_for()
    plays_are_judged()
    lost_stretches_are_told_apart()
    stretch_lost_is_handed_on()
    underruns_are_given_once()
    replay_with_silence_put_in()
    within_a_tolerance()
    server_log_is_read()
    underrun_window_follows_the_press()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
