#!/usr/bin/python3
"""The real zinnetar.exe as a screen reader sees it: a second Windows program
(accessible_reader.exe) reads the window's accessible objects through the
system, as users' tools do, on a desktop as users run it (openbox, the run
command's Wine settings, a PulseAudio null sink), and presses its faces
through their default actions. Judged against what the window does: the
faces' places on the screen, the saved file's tone and noise, the recorded
sound, the end of the process. The same reader walks the window through UI
Automation, as Narrator does: the root, the four faces as Buttons and the
sound as a polite live Text, whose name after each new sound is the MSAA
value. Wine 8's UI Automation client reads names, types, keys, live
settings and runtime ids across processes but no boxes, patterns or
events; those are shell_automation's, in the program's own process.

Not counted, and listed in the summary: a result Wine 8.0 itself spoils
(its own object for the window gives no role), and a play excused by
sound_judge.py as "Wine's stream ran dry at the sound server" or "lost on
the way to the device"; a run with no play heard bit for bit fails.

    /usr/bin/python3 tests/shell_accessible_test.py"""
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import (DIALOG_TITLE, FACES, FILE_SCALE, NOISE_SPAN, RATE, SILENT_VALUE, UNFADED,  # noqa: E402
                   VALUE_WORDS, WINDOW_HEIGHT, WINDOW_WIDTH)
from frame_judge import drawn  # noqa: E402
from recordings import wait_for_frames  # noqa: E402
from report import check, finish, keep, not_counted, part, stop  # noqa: E402
from rig import wait_for  # noqa: E402
from screen_reader import READER, READER_LIMIT, parsed, read_automation, read_tree  # noqa: E402
from shell_rig import (ShellRig, new_trace_after, output_folder, play_and_check, play_to_judge_losses,  # noqa: E402
                       process_ended, wait_for_first_frame)
from sound_judge import SPOILED_BY_WINE, read_wav_samples  # noqa: E402

WATCH_SECONDS = 600                     # the watcher outlives the run; it is ended with the rig

ROLE_SYSTEM_WINDOW = 9
ROLE_SYSTEM_CLIENT = 10
ROLE_SYSTEM_PUSHBUTTON = 43
STATE_SYSTEM_UNAVAILABLE = 0x1
STATE_SYSTEM_FOCUSABLE = 0x100000
OBJID_CLIENT = -4
CHILDID_SELF = 0
S_OK, S_FALSE = 0, 1
E_NOTIMPL = -2147467263                 # 0x80004001 as the reader prints it
PARENT_ROLE_STEP = 3                    # the reader's step at which the parent itself answers its role
NOTHING = -1000                         # the reader's number for an empty variant
UIA_WINDOW, UIA_BUTTON, UIA_TEXT = 50032, 50000, 50020  # UI Automation's control types
UIA_LIVE_POLITE = 1

# The value names whole hertz and whole percent, so the file's own tone may
# lie half a unit off, and its measure a little more: the tone by the peak
# of its spectrum (a second, zero-padded to a 0.04 Hz grid, interpolated),
# the noise by the spread of the second difference with the tone taken out.
# Over 200 sounds made up as the generator makes them, with known figures,
# the measure came within 0.001 Hz and 0.73 points.
TONE_TOLERANCE_HZ = 0.6
NOISE_TOLERANCE_POINTS = 1.5


def press_by_default_action(rig, name):
    """The default action of the child named name; the reader's line, or None
    when the call did not come back."""
    code, output = rig.wine_output(READER, "press", name, timeout=READER_LIMIT)
    if not check(code == 0, f"the default action of {name!r} did not come back: code {code}, {output!r}"):
        return None
    line = parsed(output.strip().splitlines()[-1])
    check(line.get("result") == S_OK, f"the default action of {name!r} answered {line}")
    return line


def file_tone_and_noise(values):
    """The saved sound's tone in Hz and its noise as a share of the
    generator's full noise, in percent, measured from the file alone."""
    x = values[:UNFADED] / FILE_SCALE
    padded = 1 << 20
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), padded))
    k = int(np.argmax(spectrum[1:])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2])
    tone = (k + 0.5 * (a - c) / (a - 2 * b + c)) * RATE / padded
    # The second difference of a sine of step w is (2 cos w - 2) times the
    # sine; what is left is the noise's, whose spread is the level times
    # NOISE_SPAN * sqrt(2) for uniform noise.
    w = 2 * np.pi * tone / RATE
    rest = np.diff(x, 2) - (2 * np.cos(w) - 2) * x[1:-1]
    return tone, 100 * rest.std() / (NOISE_SPAN * np.sqrt(2))


def tree_is_the_window(rig, origin):
    """The reader's tree: the client named and placed as the window, and the
    four faces as push buttons where the window has them, with their keys
    and the action "Press". Returns the client's dict."""
    client, children, output = read_tree(rig)
    print(output, end="", flush=True)
    if not check(client.get("found") == 1, f"the reader found no accessible object for the window: {output!r}"):
        return client
    check((client.get("name"), client.get("role")) == ("Zinnetar", ROLE_SYSTEM_CLIENT),
          f"the client is not 'Zinnetar' with the role of a client area: {client}")
    check((client.get("left"), client.get("top"), client.get("width"), client.get("height")) ==
          (origin[0], origin[1], WINDOW_WIDTH, WINDOW_HEIGHT), f"the client is not where the window is: {client}")
    check(client.get("state", 0) & STATE_SYSTEM_FOCUSABLE, f"the client does not say it can take the focus: {client}")
    if (client.get("parent_step"), client.get("parent_result")) == (PARENT_ROLE_STEP, E_NOTIMPL):
        # The parent is the system's own object for the window; Wine 8.0's
        # answers get_accRole with E_NOTIMPL, where Windows says "window".
        not_counted(SPOILED_BY_WINE, "the window's own accessible object (the client's parent) gives no role: "
                                     "E_NOTIMPL")
    else:
        check((client.get("parent_role"), client.get("parent_result")) == (ROLE_SYSTEM_WINDOW, S_OK),
              f"the client's parent is not the window's frame: role {client.get('parent_role')}, "
              f"answer {client.get('parent_result')}")
    check(client.get("hit") == CHILDID_SELF, f"a hit test at the middle of the window found {client.get('hit')}")
    check((client.get("outside"), client.get("outside_result")) == (NOTHING, S_FALSE),
          f"a hit test beside the window found something: {client}")
    check(client.get("children") == len(FACES), f"the client has {client.get('children')} children, not 4")
    for number, (name, key, (left, top, right, bottom)) in enumerate(FACES, start=1):
        child = next((c for c in children if c.get("child") == number), None)
        if not check(child is not None, f"child {number} ({name}) was not read"):
            continue
        check(child.get("name") == name, f"child {number} is named {child.get('name')!r}, not {name!r}")
        check(child.get("role") == ROLE_SYSTEM_PUSHBUTTON, f"{name} has role {child.get('role')}, not push button")
        check((child.get("key"), child.get("action")) == (key, "Press"),
              f"{name} has key {child.get('key')!r} and action {child.get('action')!r}, not {key!r} and 'Press'")
        box = (origin[0] + left, origin[1] + top, right - left + 1, bottom - top + 1)
        check((child.get("left"), child.get("top"), child.get("width"), child.get("height")) == box,
              f"{name} is said to lie at {child}, the face is at {box}")
        check(child.get("hit") == number, f"a hit test at the middle of {name} found child {child.get('hit')}")
        check((child.get("element_result"), child.get("element_null")) == (S_FALSE, 1),
              f"{name} is not a simple element of the client: {child}")
    return client


def automation_is_the_set(rig):
    """The reader's walk through UI Automation, twice: the root "Zinnetar",
    a window, then the four faces as Buttons with their keys and the sound
    as a polite live Text, in that order both times, each element's runtime
    id its own within the root's. A walk that fails a check is kept as
    automation.txt. Returns the elements of the first walk."""
    root, elements, output = read_automation(rig)
    print(output, end="", flush=True)
    failed = []

    def judge(condition, message):
        if not check(condition, message):
            failed.append(message)
        return condition

    if judge(root.get("found") == 1, "the reader found no UI Automation root for the window"):
        judge((root.get("name"), root.get("type")) == ("Zinnetar", UIA_WINDOW),
              f"the UI Automation root is not the window 'Zinnetar': {root}")
        wanted = [(name, UIA_BUTTON, key) for name, key, _ in FACES] + [(None, UIA_TEXT, None)]
        judge(len(elements) == len(wanted) and root.get("end_result") == S_OK,
              f"the root has {len(elements)} elements, not the four faces and the sound")
        runtime_ids = set()
        for number, (element, (name, kind, key)) in enumerate(zip(elements, wanted), start=1):
            said = (element.get("name") if name else name, element.get("type"), element.get("key"))
            judge(said == (name, kind, key), f"element {number} is {element}, not {name!r} of type {kind} "
                                             f"with key {key!r}")
            runtime = str(element.get("runtime", ""))
            judge(runtime.startswith(f"{root.get('runtime')}.") and runtime.split(".")[-1] == str(number),
                  f"element {number}'s runtime id {runtime!r} is not its own within the root's "
                  f"{root.get('runtime')!r}")
            runtime_ids.add(runtime)
        judge(len(runtime_ids) == len(elements), "two elements share a runtime id")
        if elements:
            judge(elements[-1].get("live") == UIA_LIVE_POLITE, f"the sound's Text is not a polite live region: "
                                                               f"{elements[-1]}")
        _, again, again_output = read_automation(rig)
        if not judge([(e.get("name"), e.get("runtime")) for e in again[:-1]] ==
                     [(e.get("name"), e.get("runtime")) for e in elements[:-1]],
                     "a second walk found the faces otherwise"):
            output += again_output
    if failed:
        keep("automation.txt", output)
    return elements


def automation_words_are(rig, value, when):
    """The sound's Text, read through UI Automation, is named as MSAA's
    value; a walk that says otherwise is kept as automation.txt."""
    _, elements, output = read_automation(rig)
    words = elements[-1].get("name") if elements else None
    if not check(words == value, f"{when} UI Automation's sound is named {words!r}, MSAA's value is {value!r}"):
        keep("automation.txt", output)


class ValueWatch:
    """The reader watching the window's value changes from its own process."""

    def __init__(self, rig):
        self.log = rig.tmp / "watch.log"
        with open(self.log, "w") as out:
            self.process = rig.wine(READER, "watch", WATCH_SECONDS, stdout=out)
        if not wait_for(lambda: "ready" in self.log.read_text() or self.process.poll() is not None, 30):
            stop(f"rig: {READER} watch did not start")
        if "ready" not in self.log.read_text():
            stop(f"rig: {READER} watch could not hook the window: {self.log.read_text()!r}")

    def changes(self):
        return [parsed(line) for line in self.log.read_text().splitlines() if line.startswith("valuechange")]

    def wait_for(self, count, timeout=10):
        """The value changes seen once there are count of them, or all seen
        within timeout seconds, for the caller to judge."""
        if not wait_for(lambda: len(self.changes()) >= count, timeout):
            print(f"the watcher saw {len(self.changes())} value changes within {timeout} s, not {count}", flush=True)
        return self.changes()


# Seconds a new trace is waited for after a press by a second process.
NEW_TRACE_BY_READER_WAIT = 10


def value_is_the_files_sound(rig, out, name):
    """The client's value names the current sound: its tone and noise are
    those measured in the file save... writes of it. Returns the value and
    the file's values."""
    client, _, output = read_tree(rig)
    value = client.get("value", "")
    words = VALUE_WORDS.fullmatch(value)
    saved = read_wav_samples(rig.save_through_dialog(out / f"{name}.wav"))
    if not check(words is not None, f"after a new sound the value is {value!r}, not its tone and noise in words"):
        return value, saved
    tone, noise = file_tone_and_noise(saved)
    said_tone, said_noise = int(words.group(1)), int(words.group(2))
    print(f"{name}: the value says {said_tone} Hz and {said_noise}% noise; the file has {tone:.2f} Hz "
          f"and {noise:.2f}%", flush=True)
    check(abs(tone - said_tone) <= TONE_TOLERANCE_HZ,
          f"the value says {said_tone} Hz, the saved sound's tone is {tone:.2f} Hz")
    check(abs(noise - said_noise) <= NOISE_TOLERANCE_POINTS,
          f"the value says {said_noise}% noise, the saved sound has {noise:.2f}%")
    return value, saved


def screen_reader_run(out):
    """One start on the desktop, read and pressed by the screen reader's
    second process throughout."""
    with ShellRig(pulse=True) as rig:
        rig.start_program()
        if not check(wait_for_first_frame(rig) is not None, "the first frame never showed"):
            return
        shown = rig.probe()
        origin = (shown.get("left"), shown.get("top"))

        client = tree_is_the_window(rig, origin)
        check(client.get("value") == SILENT_VALUE,
              f"before any Next! the value is {client.get('value')!r}, not {SILENT_VALUE!r}")
        automation_is_the_set(rig)
        automation_words_are(rig, SILENT_VALUE, "before any Next!")
        watch = ValueWatch(rig)

        # Next! by its default action: a new trace, announced once, and the
        # value names the sound save... writes.
        new_trace_after(rig, lambda: press_by_default_action(rig, "Next!"), "the default action of Next!",
                        NEW_TRACE_BY_READER_WAIT)
        changes = watch.wait_for(1)
        value, saved = value_is_the_files_sound(rig, out, "by_action")
        automation_words_are(rig, value, "after Next!")
        check(len(changes) == 1 and (changes[0].get("object"), changes[0].get("child")) == (OBJID_CLIENT, CHILDID_SELF),
              f"a new sound raised these value changes, not one of the client: {changes}")
        check(changes and changes[0].get("value") == value,
              f"the value read at the change, {changes[0].get('value') if changes else None!r}, is not {value!r}")

        # Play by its default action: the saved sound is heard, and it
        # changes no value.
        recording = out / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        # The press is posted while the reader's process runs, between the
        # call and its return, which is the press's span.
        play_and_check(rig, recording, saved, "Play by its default action",
                       press=lambda: press_by_default_action(rig, "Play"))
        play_to_judge_losses(rig, recording, saved, "Play once more to judge a loss")
        rig.stop_recording(recorder)
        check(len(watch.changes()) == 1, f"after Play the value changes are {watch.changes()}, not the one of Next!")

        # A mouse press at the first pixel of the box the reader was given
        # for Next! is a press on the Next! face; one pixel up or left would
        # pick the window up instead.
        _, children, _ = read_tree(rig)
        box = next((c for c in children if c.get("name") == "Next!"), {})
        new_trace_after(rig, lambda: rig.click_at(box.get("left", 0), box.get("top", 0)),
                        "a click at the first pixel of the box Next! is said to have", NEW_TRACE_BY_READER_WAIT)
        changes = watch.wait_for(2)
        value, _ = value_is_the_files_sound(rig, out, "by_mouse")
        check(len(changes) == 2 and changes[-1].get("value") == value,
              f"the second new sound was not announced with its value {value!r}: {changes}")

        # Back (Backspace, to the window that has the focus after the
        # click): the first sound again, announced with the first value.
        first_value = changes[0].get("value") if changes else None
        new_trace_after(rig, lambda: rig.key("BackSpace"), "Back", NEW_TRACE_BY_READER_WAIT)
        changes = watch.wait_for(3)
        check(len(changes) == 3 and changes[-1].get("value") == first_value,
              f"Back was not announced with the first sound's value {first_value!r}: {changes}")
        value = read_tree(rig)[0].get("value")
        check(value == first_value, f"after Back the value is {value!r}, not the first sound's {first_value!r}")
        automation_words_are(rig, value, "after Back")

        # save... by its default action: the call comes back while the
        # dialog is up. Meanwhile the faces say they take no press, and a
        # press posted then is dropped, as a click on the disabled window is.
        trace = drawn(rig.window_pixels())
        press_by_default_action(rig, "save...")
        if check(rig.find_window(DIALOG_TITLE, timeout=15), "the default action of save... showed no save dialog"):
            press_by_default_action(rig, "Next!")
            # The reading goes through the program's message queue after
            # the press, so the press has been handled when it returns.
            client, children, _ = read_tree(rig)
            check(all(c.get("state", 0) & STATE_SYSTEM_UNAVAILABLE for c in children),
                  f"while the save dialog is up the faces do not say they are unavailable: {children}")
            check(client.get("value") == value, f"a Next! while the save dialog was up changed the value: {client}")
            rig.key("Escape")
            check(wait_for(lambda: not rig.find_window(DIALOG_TITLE, timeout=0.1), 10),
                  "Escape did not close the save dialog")
            check(wait_for(lambda: rig.probe().get("enabled") == 1, 5), "after the dialog the window takes no input")
            client, children, _ = read_tree(rig)
            check(not any(c.get("state", 0) & STATE_SYSTEM_UNAVAILABLE for c in children),
                  f"after the save dialog the faces still say they are unavailable: {children}")
            check((drawn(rig.window_pixels()) == trace).all() and len(watch.changes()) == 3,
                  f"a Next! while the save dialog was up made a new sound, or the value changes are not the three "
                  f"of the two Next! and Back: {watch.changes()}")

        # Close by its default action ends the program with 0.
        pid = rig.unix_pid()
        press_by_default_action(rig, "Close")
        check(wait_for(lambda: pid is None or process_ended(pid), 5), "the default action of Close did not end it")
        code = rig.exit_code(5)
        check(code == 0, f"the default action of Close ended the program with {code}")


def main():
    with part("the run with a screen reader"):
        screen_reader_run(output_folder("shell_accessible"))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
