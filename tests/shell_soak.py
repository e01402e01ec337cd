#!/usr/bin/python3
"""Ten minutes of use: the real program under Wine on the desktop (openbox,
as users run it), a Next! and a Play every
few seconds while the main loop repaints about 20 times a second (some
12,000 frames of 441 pens each). Its resident memory, its open descriptors
and its threads must stay flat, and at the end it must still answer a click
with a new trace, play, and close at once.

    /usr/bin/python3 tests/shell_soak.py [--seconds N] [--figures FILE]

GetGuiResources counts nothing under Wine, so the drawing objects are
watched through their effects: the memory they would take, and a trace that
still draws in its greens after every frame's pens have come and gone."""
import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import CLOSE_MARK, NEXT_FACE, PLAY_FACE, RATE  # noqa: E402
from frame_judge import trace_problems  # noqa: E402
from recordings import read_recording, recording_frames, wait_for_frames, wait_for_sound  # noqa: E402
from report import check, finish, part, report_figures  # noqa: E402
from shell_rig import (ROOT_COLOUR, ShellRig, closes, first_frame_and_outline, next_makes_new_trace,  # noqa: E402
                       output_folder, process_reading)

ACTION_INTERVAL = 3.0        # seconds between a Next! and the following Play, and so on
SAMPLE_INTERVAL = 30.0       # seconds between two readings of the process
WARM_UP = 60.0               # the reading after this long is the baseline
RSS_SLACK_KIB = 1024         # what the allocator may drift by without a leak
DESCRIPTOR_SLACK = 2


def soak(seconds, out, figures):
    """One start of the program, pressed for seconds, then judged."""
    with ShellRig(pulse=True) as rig:
        rig.start_program()
        if first_frame_and_outline(rig, [ROOT_COLOUR]) is None:
            return
        pid = rig.unix_pid()
        if not check(pid is not None, "the program's Linux process cannot be found"):
            return
        samples = [(0.0, process_reading(pid), rig.probe())]
        figures["resident memory after start (KiB)"] = samples[0][1]["rss"]
        print(f"0 s: {samples[0][1]} {samples[0][2]}", flush=True)

        begun = time.monotonic()
        next_sample = SAMPLE_INTERVAL
        presses = 0
        broken_at = None
        while time.monotonic() - begun < seconds:
            rig.press(*(NEXT_FACE if presses % 2 == 0 else PLAY_FACE))
            presses += 1
            time.sleep(ACTION_INTERVAL)
            elapsed = time.monotonic() - begun
            if elapsed >= next_sample:
                samples.append((elapsed, process_reading(pid), rig.probe()))
                print(f"{elapsed:.0f} s: {samples[-1][1]} {samples[-1][2]}", flush=True)
                next_sample += SAMPLE_INTERVAL
                # Every frame since the first Next! shows a generated sound;
                # drawing objects running out would show here first.
                problems = trace_problems(rig.window_pixels())
                if problems and not broken_at:
                    broken_at = elapsed
                    check(False, f"after {elapsed:.0f} s the frame is wrong: " + "; ".join(problems))

        # Still answering: a new trace, in the trace's colours, at once.
        check(next_makes_new_trace(rig) is not None, "after the soak Next! no longer shows a new trace")
        recording = out / "after.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        played_from = recording_frames(recording)
        rig.press(*PLAY_FACE)
        check(wait_for_sound(recording, played_from, 5), "after the soak Play is no longer heard")
        rig.stop_recording(recorder)
        left, right = read_recording(recording)
        check((left == right).all(), "after the soak the two channels differ")
        final = process_reading(pid)

        baseline = next((s for s in samples if s[0] >= WARM_UP), samples[-1])
        later = [s for s in samples if s[0] >= baseline[0]] + [(seconds, final, {})]
        growth = max(s[1]["rss"] for s in later) - baseline[1]["rss"]
        check(growth <= RSS_SLACK_KIB, f"resident memory grew by {growth} KiB after the first minute")
        fds = [s[1]["fds"] for s in later]
        check(max(fds) - min(fds) <= DESCRIPTOR_SLACK, f"open descriptors went from {min(fds)} to {max(fds)}")
        threads = {s[1]["threads"] for s in later}
        check(len(threads) == 1, f"the number of threads changed: {sorted(threads)}")
        windows_threads = {s[2].get("threads") for s in samples if s[2].get("found") == 1}
        check(len(windows_threads) == 1, f"the number of Windows threads changed: {sorted(windows_threads)}")
        gui = {(s[2].get("gdi"), s[2].get("user")) for s in samples if s[2].get("found") == 1}
        if any(g > 0 or u > 0 for g, u in gui):
            check(len(gui) == 1, f"the GDI and USER object counts changed: {sorted(gui)}")

        figures["soak seconds"] = round(seconds)
        figures["presses during the soak"] = presses
        figures["resident memory after the first minute (KiB)"] = baseline[1]["rss"]
        figures["resident memory after the soak (KiB)"] = final["rss"]
        figures["largest growth after the first minute (KiB)"] = growth
        figures["close press to process end (s)"] = round(closes(rig, CLOSE_MARK) or -1, 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--figures")
    args = parser.parse_args()
    figures = {}
    with part("the soak"):
        soak(args.seconds, output_folder("shell_soak"), figures)
    report_figures(figures, args.figures)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
