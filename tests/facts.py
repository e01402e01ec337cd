"""The program's facts as the tests know them, named once: where the
program and its sources are, its window, outline and skins at each scale, the faces a user
presses, where and in which colours the trace is drawn, the sound, its file
and the stream that plays it, what a screen reader is told, the save
dialog's and the boxes' texts, and the version. Written out from what the program is meant to look and sound
like, not taken from its code, so that a slip there shows up as a
mismatch. Importing it starts nothing."""
import os
import re
from pathlib import Path

SOURCE = Path(os.environ.get("ZINNETAR_SOURCE", Path(__file__).resolve().parent.parent))
BIN = Path(os.environ.get("ZINNETAR_BIN", SOURCE / "build" / "win32" / "bin"))

WINDOW_TITLE = "Zinnetar"
WINDOW_LEFT, WINDOW_TOP = 100, 100      # where the window first appears
WINDOW_WIDTH, WINDOW_HEIGHT = 400, 300
SKIN_HEIGHT = 273                       # the skin bitmap is 400 x 273
SKIN_PATH = SOURCE / "resources" / "skin.bmp"

# The display scale: every fact here is given in the model's pixels, the
# client pixels at MODEL_DPI; at any DPI model pixel m covers the screen
# pixels screen_edge(m, dpi) up to screen_edge(m + 1, dpi) - 1. The skins the program carries, by the DPI each is
# painted for, with the name of its number in resources/resource_ids.h.
MODEL_DPI = 96
SKINS = [
    (96, SKIN_PATH, "SKIN_BITMAP_RESOURCE"),
    (192, SOURCE / "resources" / "skin-200.png", "SKIN_200_RESOURCE"),
    (288, SOURCE / "resources" / "skin-300.png", "SKIN_300_RESOURCE"),
]

# The window outline: a polygon and four ellipses, in client pixels.
OUTLINE_POLYGON = [(0, 5), (6, 0), (392, 0), (399, 7), (399, 242), (391, 258),
                   (384, 258), (378, 267), (347, 267), (344, 272), (53, 272),
                   (51, 266), (28, 266), (4, 241)]
OUTLINE_ELLIPSES = [(3, 227, 36, 260), (20, 253, 42, 266),
                    (371, 253, 385, 268), (380, 234, 399, 259)]


def screen_edge(model, dpi):
    """The screen pixel at which model pixel `model` starts at dpi: ceil(model * dpi / 96)."""
    return -(-model * dpi // MODEL_DPI)


def model_pixel(screen, dpi):
    """The model pixel that screen pixel screen belongs to: floor(screen * 96 / dpi)."""
    return (screen * MODEL_DPI) // dpi


def screen_centre(model, dpi):
    """The middle screen pixel of model pixel model's block."""
    first = screen_edge(model, dpi)
    return first + (screen_edge(model + 1, dpi) - first) // 2


def window_size(dpi):
    """The window's width and height in screen pixels at dpi."""
    return screen_edge(WINDOW_WIDTH, dpi), screen_edge(WINDOW_HEIGHT, dpi)


def skin_size(dpi):
    """(width, height) of the skin painted for dpi, in screen pixels."""
    return screen_edge(WINDOW_WIDTH, dpi), screen_edge(SKIN_HEIGHT, dpi)


def screen_box(box, dpi):
    """A box of model pixels (left, top, right, bottom, inclusive) as the
    box of screen pixels it covers, inclusive too."""
    left, top, right, bottom = box
    return (screen_edge(left, dpi), screen_edge(top, dpi), screen_edge(right + 1, dpi) - 1,
            screen_edge(bottom + 1, dpi) - 1)


# Presses, in client pixels of the window.
CLOSE_MARK = (373, 11)
CLOSE_MARK_FAR_CORNER = (390, 26)
NEXT_FACE = (306, 30)
PLAY_FACE = (350, 180)
SAVE_LABEL = (349, 243)
JUST_LEFT_OF_NEXT = (305, 30)
JUST_ABOVE_NEXT = (306, 29)

# The trace and the axis: where they may be drawn and in which colours.
AXIS_Y = 135
AXIS_X = (39, 273)                      # inclusive; the line ends before 274
TRACE_Y = (109, 160)                    # any generated sound stays in here
TRACE_X = (43, 263)                     # inclusive: the columns the trace's 441 points take
TRACE_START_X = 45                      # sample 0's point, from which the first segment runs back to 43
TRACE_RED, TRACE_GREEN, TRACE_BLUE = (0, 10), (50, 106), (0, 30)

# The sound, its file and the stream that plays it.
SAMPLE_COUNT = 44100                    # one second of mono sound
RATE = 44100
WAV_SIZE = 44 + 2 * SAMPLE_COUNT        # header and 16-bit samples
FILE_SCALE = 32765                      # the file holds trunc(x * 32765) of a sample x
STREAM_SCALE = 32766                    # the stream is sent trunc(x * 32766), clamped to +-32766
RING_FRAMES = 8000                      # the stream's looping buffer, in stereo frames (181 ms)
QUARTER_FRAMES = RING_FRAMES // 4       # what one refill of the buffer writes
STREAM_FRAME_BYTES = 4                  # the program's stream: 16-bit stereo
BYTES_PER_MS = RATE * STREAM_FRAME_BYTES / 1000
SOUNDED_FRAMES = SAMPLE_COUNT - 1       # s[1] .. s[44099]: s[0] is never sent
RING_SECONDS = RING_FRAMES / RATE       # one pass of the looping buffer
SOUND_SECONDS = SOUNDED_FRAMES / RATE   # how long a sound plays
NEXT_PAUSE_SECONDS = 0.1                # Next! stops the sound, waits this long, then draws
CLOSE_LIMIT = 1.0                       # seconds from the close press to the end of the process
# The generator: its noise is noiseLevel times uniform -0.02..0.02, and the
# sound fades out after this many samples.
NOISE_SPAN = 0.02
UNFADED = 44000

# What a screen reader is told: the window's value before any Next! and
# after one, and the faces as its children in their order, each with its
# name, key and the client pixels (inclusive) that a mouse press on the
# window answers to.
SILENT_VALUE = "Silence"
VALUE_WORDS = re.compile(r"A (\d+) Hz tone with (\d+)% noise")
FACES = [
    ("Next!", "N", (306, 30, 398, 90)),
    ("Play", "Space", (306, 130, 398, 226)),
    ("save...", "Ctrl+S", (307, 232, 391, 254)),
    ("Close", "Esc", (373, 11, 390, 26)),
]

# The save dialog and the boxes of the save command.
DIALOG_TITLE = "Save sample as..."
CANNOT_OPEN_CAPTION = "Can't open file"
CANNOT_OPEN_TEXT = "Zinnetar can't open this file.\nAccess denied or file is opened by another application."
CANNOT_WRITE_CAPTION = "Can't write file"
CANNOT_WRITE_TEXT = "The sample could not be written completely.\nNothing was saved."
NAME_TOO_LONG_CAPTION = "Name too long"
NAME_TOO_LONG_TEXT = ("The chosen name and its folder are too long to save to.\n"
                      "Choose a shorter name or a folder nearer the top of the drive.")


def project_version():
    """(major, minor, patch) as the top CMakeLists.txt's project() sets them,
    the one place the version is set."""
    found = re.search(r"project\(Zinnetar\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", (SOURCE / "CMakeLists.txt").read_text())
    return tuple(int(n) for n in found.groups())


def is_trace_colour(r, g, b):
    """A colour the trace (or the axis) may have; works elementwise on arrays too."""
    return ((r >= TRACE_RED[0]) & (r <= TRACE_RED[1]) & (g >= TRACE_GREEN[0]) & (g <= TRACE_GREEN[1])
            & (b >= TRACE_BLUE[0]) & (b <= TRACE_BLUE[1]))
