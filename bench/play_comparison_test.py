"""The early-plays bench's comparison (bench/play_comparison.py) on made-up
recordings: a clean run of plays is clean, and each fault early_plays.py
--check-comparison writes (frames lost, silence inserted, the ring's pass
before put back) is found in its own play, and only there, and told apart
by its verdict; bit for bit and through a resampler's small error alike."""
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
import play_comparison as pc  # noqa: E402
from facts import RATE  # noqa: E402
from report import check, finish  # noqa: E402

SOUND_FRAMES = 44099                 # a sound as the stream sends it: s[1] .. s[44099]
LEAD = 3000                          # silence before the first play
GAP = 7000                           # silence after each play
PLAYS = pc.CHECKED_PLAYS + 1


class FrameClock:
    """A recording whose frame n reached the monitor at n / RATE seconds."""

    @staticmethod
    def time_of(frame):
        return frame / RATE


CLOCK = FrameClock()


def made_sound(rng):
    """A low tone with some noise and a short fade, as the program's sounds are."""
    t = np.arange(1, SOUND_FRAMES + 1)
    tone = np.sin(2 * np.pi * rng.uniform(70, 140) * t / RATE) * rng.uniform(0.4, 0.9)
    noisy = tone + rng.uniform(0.02, 0.2) * rng.uniform(-1, 1, t.size)
    fade = np.minimum(1.0, np.minimum(t, SOUND_FRAMES + 1 - t) / 441.0)
    return np.trunc(noisy * fade * 32766).astype(np.int64)


RNG = np.random.default_rng(20261225)
SOUNDS = [made_sound(RNG) for _ in range(PLAYS)]


def clean_recording():
    """The plays one after another, each followed by silence; and each one's start."""
    parts, starts, at = [np.zeros(LEAD, dtype=np.int64)], [], LEAD
    for values in SOUNDS:
        starts.append(at)
        parts += [values, np.zeros(GAP, dtype=np.int64)]
        at += values.size + GAP
    return np.concatenate(parts), starts


CLEAN, STARTS = clean_recording()
PRESSES = [start / RATE - 0.3 for start in STARTS]


def resampled(mono):
    """As through PipeWire's two resamplers: every frame a little off (about
    1 % of the sound's level), the silence between plays still quiet."""
    error = np.random.default_rng(5).integers(-120, 121, mono.size)
    return np.where(mono != 0, mono + error, 0)


# Resampled, a fault's first frame is known to a frame or two (a frame near
# the sound may pass as the sound), so there its verdict must name the kind
# of fault and the shift after it.
KIND_WORDS = {"lose": "frames lost", "silence": "frames of silence at sound frame", "stale": "the ring's pass before"}


def with_fault(mono, play, frame, kind, count):
    return pc.write_fault(mono, STARTS[play] + frame, kind, count)


def verdicts(mono, exact):
    return [p["glitch"] for p in pc.analyse(mono, SOUNDS, PRESSES, CLOCK, 0.0, exact)]


def cases():
    """(name, recording, exact, {play: the words its verdict holds}); every other play must be clean."""
    table = [("clean, bit for bit", CLEAN, True, {}),
             ("clean, resampled", resampled(CLEAN), False, {})]
    for play, frame, kind, count, words in pc.CHECKED_FAULTS:
        faulty = with_fault(CLEAN, play, frame, kind, count)
        table.append((f"{kind} {count}, bit for bit", faulty, True, {play: (words,)}))
        if kind != "lose" or count > 1:
            # A resampled play is judged in blocks to half a frame: one frame
            # lost is past what it can tell, and is left to the exact check.
            table.append((f"{kind} {count}, resampled", resampled(faulty), False,
                          {play: (KIND_WORDS[kind], words.split("; ")[-1])}))
    one_off = CLEAN.copy()
    one_off[STARTS[3] + 14000] += 1
    table.append(("one frame one off", one_off, True, {3: ("sound frame 14000 wrong; no shift after it",)}))
    # The ring playing on past the sound's end, as a stream that missed its stop would.
    after = CLEAN.copy()
    after[STARTS[5] + SOUND_FRAMES:STARTS[5] + SOUND_FRAMES + 100] = 900
    table.append(("sound after a play", after, True, {5: ("100 frames of sound after the play",)}))
    table.append(("the last play missing", CLEAN[:STARTS[-1]], True, {PLAYS - 1: ("not heard",)}))
    table.append(("the recording ends inside a play", CLEAN[:STARTS[-1] + 30000], True,
                  {PLAYS - 1: ("the recording ends inside the sound",)}))
    return table


def plays_are_judged():
    for name, mono, exact, expected in cases():
        got = verdicts(mono, exact)
        for n, verdict in enumerate(got):
            words = expected.get(n)
            if words is None:
                check(verdict is None, f"{name}: play {n} has no fault but was found: {verdict}")
            else:
                check(verdict is not None and all(w in verdict for w in words),
                      f"{name}: play {n} should hold {' and '.join(map(repr, words))}, was found: {verdict or 'clean'}")


def the_checked_faults_are_found_together():
    """What --check-comparison does with a kept run: every fault at once."""
    failures = pc.faults_found(CLEAN, SOUNDS, PRESSES, CLOCK, 0.0, True)
    check(not failures, f"check-comparison: {'; '.join(failures)}")
    spoiled = with_fault(CLEAN, 1, 5000, "silence", 300)
    check(pc.faults_found(spoiled, SOUNDS, PRESSES, CLOCK, 0.0, True) != [],
          "check-comparison took a recording with a glitched play for a clean one")


def main():
    plays_are_judged()
    the_checked_faults_are_found_together()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
