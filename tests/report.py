"""The one way a test script fails and reports, whatever it tests.

check() records a false condition and prints "FAIL: message" at once.
require() is a check that the rest of a part of the test cannot go on from,
and stop() a failure with no condition to test: both end that part. A rig
that could not come up stops its part the same way, its message beginning
"rig: ", so a failure of the machine reads as one. part(name) runs one part
of a test (a start of the program, a scenario): a stop, or an error nobody
foresaw, fails that part and the script goes on with the next, so every
script reaches its summary.

A result the platform spoiled, not the program, is not counted: not_counted()
says why where it stands, as Wine's own tests do with broken() and
todo_wine, and skipped() names a check this machine cannot make. finish()
runs the closing checks registered with at_finish(), lists every excuse and
skip with the failures, and gives the exit code. note() adds to the
figures a script measured, report_figures() prints them.

A test that runs the program keeps its evidence in one folder for its run
(run_folder), emptied when the run starts: every FAIL: line names it, and
keep() puts there what a failing check judged. Importing it starts nothing."""
import contextlib
import shutil
import traceback
from pathlib import Path

_failures = []
_not_counted = []        # (why, what)
_skipped = []            # (what, why)
_closing_checks = []
_folder = None           # the run's evidence folder, once run_folder made it


class Stopped(Exception):
    """A failed check that the rest of a part cannot go on from; it has
    been recorded and printed already."""


def check(condition, message):
    """A false condition is a failure: recorded, and "FAIL: message" printed
    at once. Returns the condition, so that `if not check(...): return`
    ends a step that cannot go on."""
    if not condition:
        _failures.append(message)
        print("FAIL:", message, *([f"(evidence: {_folder})"] if _folder else []), flush=True)
    return condition


def require(condition, message):
    """check(), and when it fails, the end of the part it stands in."""
    if not check(condition, message):
        raise Stopped(message)
    return condition


def stop(message):
    """A failure that ends the part it stands in."""
    require(False, message)


@contextlib.contextmanager
def part(name):
    """Runs the with block as one part of the test: a stop ends it, an
    unforeseen error fails it with its traceback, and either way the script
    goes on after the block."""
    try:
        yield
    except Stopped:
        print(f"{name}: ended by the failure above", flush=True)
    except Exception as error:
        print(traceback.format_exc(), end="", flush=True)
        check(False, f"{name}: {type(error).__name__}: {error}")


def run_folder(folder):
    """folder, emptied, becomes the run's evidence folder: every FAIL: line
    names it from now on, and keep() keeps there. Made once a run: a later
    call returns it as it stands."""
    global _folder
    if _folder is None:
        folder = Path(folder).resolve()
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir(parents=True)
        _folder = folder
    return _folder


def evidence():
    """The run's evidence folder, or None when the script has none."""
    return _folder


def keep(name, what):
    """Keeps what in the run's evidence folder as name, numbered when the
    name is taken (pulse.log, pulse.2.log, ...): a path is copied, bytes and
    text written, and an H x W x 3 array of pixels saved as a picture (name
    ending in .png). Returns where it is kept, or None without a folder or
    with nothing to keep."""
    if _folder is None or what is None:
        return None
    stem, dot, ext = name.partition(".")
    target, n = _folder / name, 1
    while target.exists():
        n += 1
        target = _folder / f"{stem}.{n}{dot}{ext}"
    if isinstance(what, Path):
        if not what.exists():
            return None
        shutil.copy(what, target)
    elif isinstance(what, bytes):
        target.write_bytes(what)
    elif isinstance(what, str):
        target.write_text(what)
    else:
        import numpy as np
        from PIL import Image
        Image.fromarray(np.asarray(what, dtype=np.uint8)).save(target)
    return target


def keep_folder(name):
    """A folder of its own in the run's evidence folder for what one failed
    check judged, named after it (numbered when the name is taken), or None
    without a run folder."""
    if _folder is None:
        return None
    stem = "".join(c if c.isalnum() or c in "-." else "-" for c in name.lower()).strip("-")[:100] or "failure"
    target, n = _folder / stem, 1
    while target.exists():
        n += 1
        target = _folder / f"{stem}.{n}"
    target.mkdir()
    return target


def not_counted(why, what):
    """A result the platform spoiled (why), not the program: neither a pass
    nor a failure, printed here and listed by finish()."""
    _not_counted.append((why, what))
    print(f"{what}; not counted: {why}", flush=True)


def skipped(what, why):
    """A check this machine cannot make, printed here and listed by finish()."""
    _skipped.append((what, why))
    print(f"skipped: {what} ({why})", flush=True)


def at_finish(closing_check):
    """closing_check() runs once at finish(), before the summary, where it may
    check() what the whole script saw (the same function is registered once)."""
    if closing_check not in _closing_checks:
        _closing_checks.append(closing_check)


def failures():
    """The messages of the checks failed so far."""
    return list(_failures)


def finish():
    """Runs the closing checks, prints the summary (what was not counted and
    why, what was skipped, what failed) and returns the script's exit code,
    0 when no check failed."""
    for closing_check in _closing_checks:
        with part(closing_check.__name__):
            closing_check()
    if _not_counted:
        print(f"{len(_not_counted)} results not counted:", flush=True)
        for why in dict.fromkeys(why for why, _ in _not_counted):
            whats = [what for w, what in _not_counted if w == why]
            print(f"  {len(whats)} as {why}:", *whats, sep="\n    ", flush=True)
    if _skipped:
        print(f"{len(_skipped)} checks skipped:", *(f"{what} ({why})" for what, why in _skipped),
              sep="\n  ", flush=True)
    if _failures:
        print(f"{len(_failures)} checks failed:", *_failures, sep="\n  ", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


def note(figures, name, value):
    """Adds value to the values measured as name in figures (a dict of
    lists, as report_figures prints it)."""
    figures.setdefault(name, []).append(value)


def report_figures(figures, path=None):
    """Prints the measured figures, name: value, and writes them to path too if given."""
    for name, value in figures.items():
        print(f"{name}: {value}")
    if path:
        Path(path).write_text("".join(f"{k}: {v}\n" for k, v in figures.items()))
