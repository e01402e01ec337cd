"""What the test rig's recordings and its sound server's logs hold, read
from their files: a recording of the sink (Rig.record) as arrays, a
recording that is still growing (its length, its left channel from a frame
on, and the waits until it holds a sound, a whole play, or quiet after
one), and the underruns a PulseAudio log tells of, placed on the wall
clock. The pure readers of the arrays are in audio_recording.py, the judge
of a play in sound_judge.py. Importing it starts nothing."""
import re
from pathlib import Path

import numpy as np

from audio_recording import play_recorded, quiet_recorded
from facts import RATE, SOUNDED_FRAMES
from report import stop
from rig import wait_for

# PulseAudio at debug level, with --log-time: "(  12.345|   0.001) D: [...] file.c: text",
# the first number seconds since the server started. A playback stream
# whose queue ran empty while the sink wanted data is logged as an implicit
# or actual underrun of the stream (its media name); at a stream's start and
# end no such line appears, only "end of underrun" once its first data came.
_SERVER_STAMP = r"^\(\s*(\d+\.\d+)\|\s*\d+\.\d+\) "
_SERVER_UNDERRUN = re.compile(_SERVER_STAMP
                              + r"D: \[[^]]*\] protocol-native\.c: (?:Implicit|Actual) underrun of '(.*)'$")
_SERVER_FREED = re.compile(_SERVER_STAMP + r"I: \[[^]]*\] client\.c: Freed \d+ \"(.*)\"$")

# A Play is read from the recording no sooner than this after the press...
PLAY_RECORDED_S = 1.6
# ...and not before this much has followed the sound's last frame.
AFTER_SOUND_FRAMES = RATE // 10


# --- the sound server's log ------------------------------------------------

def logged_underruns(log):
    """The underruns of playback streams a PulseAudio server's log (debug
    level, --log-time) tells of, as (seconds since the server started,
    stream name); the "end of underrun" lines are not underruns."""
    return [(float(m.group(1)), m.group(2)) for m in map(_SERVER_UNDERRUN.match, log.splitlines()) if m]


def server_underruns(log, marks):
    """The times a PulseAudio server's log (debug level, --log-time) says a
    playback stream ran dry, as (earliest, latest, stream name) in Unix
    seconds, or None when no mark ties its clock to the wall clock. marks:
    (client name, wall clock before, after) around runs of a client whose
    end the server logged; the narrowest bracket maps the log's seconds.
    In the rig only the program's stream, through Wine's driver, plays."""
    lines = log.splitlines()
    freed = {}
    for line in lines:
        m = _SERVER_FREED.match(line)
        if m:
            freed[m.group(2)] = float(m.group(1))
    offsets = [(before - freed[name], after - freed[name]) for name, before, after in marks if name in freed]
    if not offsets:
        return None
    early, late = min(offsets, key=lambda o: o[1] - o[0])
    return [(stamp + early, stamp + late, stream) for stamp, stream in logged_underruns(log)]


# --- a recording of the sink ---------------------------------------------------

def read_recording(path):
    """A raw recording of the sink (s16le stereo, as Rig.record makes it) as
    (left, right): two int32 numpy arrays of equal length, one value per
    frame. A torn last frame is dropped."""
    data = np.fromfile(path, dtype="<i2")
    data = data[:len(data) // 2 * 2].reshape(-1, 2).astype(np.int32)
    return data[:, 0], data[:, 1]


def recording_frames(path):
    """The whole frames a recording holds so far (0 before it has a file)."""
    return Path(path).stat().st_size // 4 if Path(path).exists() else 0


def wait_for_frames(path, frames, timeout):
    """Waits until the recording holds at least frames frames. The sink's
    monitor is recorded whether anything plays or not, so a recording that
    stops growing is the rig's failure: it stops the part ("rig: ...")."""
    if not wait_for(lambda: recording_frames(path) >= frames, timeout):
        stop(f"rig: the recording {Path(path).name} did not reach {frames} frames within {timeout} s "
             f"(it holds {recording_frames(path)})")
    return True


def recorded_left(path, after_frame):
    """The left channel of a growing recording from frame after_frame on."""
    if recording_frames(path) <= after_frame:
        return np.zeros(0, dtype=np.int16)
    data = np.fromfile(path, dtype="<i2", offset=4 * after_frame)
    return data[:len(data) // 2 * 2:2]


def wait_for_sound(path, after_frame, timeout):
    """Polls a growing recording until a non-silent frame shows up after
    after_frame; whether one did within timeout seconds."""
    return wait_for(lambda: bool(np.any(recorded_left(path, after_frame))), timeout, interval=0.02)


def wait_for_play(path, played_from, timeout=10):
    """Waits until the recording holds the whole of a Play pressed when it
    held played_from frames: at least PLAY_RECORDED_S of it, and, once the
    sound has begun, a whole sound's frames after its first sounding frame
    and a little more. When the press reaches the program is up to the
    machine, and the sound server's buffer delays the sound on top of it,
    so a fixed wait may end before the sound does. Whether it did within
    timeout seconds."""
    return wait_for(lambda: play_recorded(recorded_left(path, played_from), int(PLAY_RECORDED_S * RATE),
                                          SOUNDED_FRAMES, AFTER_SOUND_FRAMES), timeout)


def wait_for_quiet(path, after_frame, frames, timeout=10):
    """Waits until, from frame after_frame on, the recording holds at least
    frames frames after its last sounding frame: a sound that ends late
    under load is recorded to its end and the quiet after it. Whether it did
    within timeout seconds."""
    return wait_for(lambda: quiet_recorded(recorded_left(path, after_frame), frames), timeout)
