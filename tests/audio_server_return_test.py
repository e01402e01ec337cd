#!/usr/bin/python3
"""The sound server ends while the whole program runs, and a new one starts,
as a desktop's PulseAudio or PipeWire crashes and respawns: the real
zinnetar.exe under Wine, on openbox, with the run command's settings, driven
through the X server's mouse. A sound is made with Next! and saved; a Play
before the server ends is heard bit for bit; then the rig kills its server
(SIGKILL, as a crash), leaves it gone for a while, and starts a new one with
the same null sink. Play, pressed as soon as the new server is ready and
the sink's recorder runs, must be heard bit for bit, whole; so must a Play
pressed after it. Each server is killed twice: restarted at once, and gone
for several seconds.

    /usr/bin/python3 tests/audio_server_return_test.py [--figures FILE]

Printed, and with --figures written to FILE: the time from the new server
being ready to the program's stream showing on it (the program has opened
the device again), to the first sound of the Play pressed then arriving at
the recorder, and from a later Play to its first sound. A PulseAudio null
sink that has just started hands its recorder its first block up to 2 s
late, so there the Play comes once the recorder has recorded something.

PipeWire's graph runs at 48000 Hz unless told otherwise, which resamples
the stream and spoils a bit-for-bit comparison: the rig's PipeWire is held
at 44100 Hz here, after each start.

Every Play is judged by sound_judge.py, its excuses ("Wine's stream ran dry
at the sound server", "lost on the way to the device") not counted and
listed in the summary; a run with no play heard bit for bit fails."""
import argparse
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import RATE  # noqa: E402
from report import check, finish, note, part, report_figures, stop  # noqa: E402
from rig import wait_for  # noqa: E402
from shell_rig import (ShellRig, judge_recorded_play, next_makes_new_trace, output_folder,  # noqa: E402
                       play_to_judge_losses, press_play, wait_for_first_frame)
from sound_judge import read_wav_samples  # noqa: E402

# Seconds each server stays gone: a respawn at once, and one that takes a while.
OUTAGES = (0.0, 3.0)
SERVERS = ("pulseaudio", "pipewire")
# A Play pressed right after the server is back waits for the program to
# open the device again, on a try of its growing wait (8 s apart at most),
# then for the sound; the program's stream shows on the server at that try.
BACK_PLAY_WITHIN_S = 15
STREAM_WITHIN_S = 15

figures = {}


class ServerRig(ShellRig):
    """ShellRig on a desktop whose sound comes from the given server."""

    def __init__(self, sound_server):
        super().__init__(pulse=True, sound_server=sound_server)

    def __enter__(self):
        super().__enter__()
        self.hold_rate()
        return self

    def hold_rate(self):
        if self.sound_server == "pipewire":
            r = self.run(["pw-metadata", "-n", "settings", "0", "clock.force-rate", str(RATE)])
            if r.returncode != 0:
                stop("rig: PipeWire's clock rate could not be set: " + r.stderr)


def first_arrival(recording, frame):
    """The wall-clock time the recorder was handed the given frame."""
    return next((at for at, frames in recording.arrivals if frames > frame), None)


def play_heard(rig, path, saved, name, timeout=10):
    """Records the sink from now on into path, presses Play and checks that
    the recording holds the saved sound bit for bit; returns (the time of
    the press, the time its first frame came to the recorder), or None."""
    recording = rig.record(path, timed=True)
    try:
        play = press_play(rig, path)
        span = judge_recorded_play(rig, path, play, saved, name, timeout)
        # A play heard with a stretch missing is judged by where the next
        # sound starts, on the same stream and in the same recording: after
        # the server is killed the program opens a new stream.
        play_to_judge_losses(rig, path, saved, f"{name}, once more to judge a loss")
    finally:
        rig.stop_recording(recording)
    if span is None:
        return None
    return play.pressed_unix, first_arrival(recording, span[0])


def server_comes_back(sound_server, out):
    with ServerRig(sound_server) as rig:
        rig.start_program()
        if not check(wait_for_first_frame(rig) is not None, f"{sound_server}: the first frame never showed"):
            return
        if next_makes_new_trace(rig) is None:
            return
        saved = read_wav_samples(rig.save_through_dialog(out / f"{sound_server}.wav"))
        play_heard(rig, out / f"{sound_server}-before.raw", saved, f"{sound_server}: Play before the server ends")

        for gone in OUTAGES:
            name = f"{sound_server} gone {gone:.0f} s"
            reopened = []
            watcher = threading.Thread(target=lambda: reopened.append(stream_appears(rig, STREAM_WITHIN_S)))
            ready_unix = rig.restart_sound_server(gone, on_ready=lambda: (rig.hold_rate(), watcher.start()))
            heard = play_heard(rig, out / f"{sound_server}-{gone:.0f}-back.raw", saved,
                               f"{name}: Play as soon as the sound server is back", timeout=BACK_PLAY_WITHIN_S)
            watcher.join()
            if check(reopened[0] is not None, f"{name}: the program's stream never came to the new server"):
                note(figures, f"{sound_server}: server ready to the program's stream on it, gone {gone:.0f} s (s)",
                     round(reopened[0] - ready_unix, 3))
            else:
                back = out / f"{sound_server}-{gone:.0f}-back.raw"
                rig.judge.keep_sound_failure(f"{name}: the program's stream", [back], figures={"server ready (Unix s)": round(ready_unix, 3),
                                                      "stream awaited (s)": STREAM_WITHIN_S})
            if heard and heard[1] is not None:
                note(figures, f"{sound_server}: server ready to the first sound of a Play pressed then, "
                              f"gone {gone:.0f} s (s)", round(heard[1] - ready_unix, 3))
            after = play_heard(rig, out / f"{sound_server}-{gone:.0f}-after.raw", saved, f"{name}: the next Play")
            if after and after[1] is not None:
                note(figures, f"{sound_server}: Play to its first sound once back, gone {gone:.0f} s (s)",
                     round(after[1] - after[0], 3))


def stream_appears(rig, timeout):
    """When the program's stream (the one playback stream there is) showed
    on the sound server, polled from now on; None if not within timeout."""
    def listed():
        return time.time() if rig.sink_inputs() else None
    return wait_for(listed, timeout, interval=0.02)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--figures", type=Path)
    args = parser.parse_args()
    out = output_folder("audio_server_return")
    for server in SERVERS:
        with part(f"the program through {server}"):
            server_comes_back(server, out)
    report_figures(figures, args.figures)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
