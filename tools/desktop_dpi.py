#!/usr/bin/python3
"""tools/run.sh's step before it starts the program: gives the Wine prefix
the desktop's display scale, or keeps the one the user set in winecfg, and
says which (the rules are tools/desktop_dpi_choice.py's). It reads the
desktop's Xft.dpi with `xrdb -query` on DISPLAY and the prefix's LogPixels
with `wine reg`, in the WINEPREFIX of the environment, so it runs in the
environment tools/wine-env.sh gives:

    . tools/wine-env.sh && /usr/bin/python3 tools/desktop_dpi.py

When a call fails it says so on stderr, changes nothing more and ends with
1; run.sh starts the program all the same."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from desktop_dpi_choice import choose_dpi, logpixels_in_listing, remembered_dpi, xft_dpi_text  # noqa: E402

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
# In the prefix's folder: the LogPixels run.sh last wrote, which tells its
# own value from one the user set in winecfg.
WRITTEN_FILE = "zinnetar-run-dpi"
AS_IT_WAS = "Zinnetar starts at the DPI Wine already has"
CALL_LIMIT = 120                        # seconds; a first Wine call starts the prefix's wineserver


class CallFailed(Exception):
    pass


def call(args):
    """The output of a command that must succeed; CallFailed with what it said.
    Its output goes through files, not pipes: the wineserver a first Wine
    call starts keeps a pipe open for seconds after the call has ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            code = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=CALL_LIMIT).returncode
        except (OSError, subprocess.TimeoutExpired) as e:
            raise CallFailed(f"{' '.join(args)}: {e}") from None
        out.seek(0)
        err.seek(0)
        said, complaint = (f.read().decode(errors="replace") for f in (out, err))
    if code != 0:
        raise CallFailed(f"{' '.join(args)} ended with {code}: {(complaint or said).strip()}")
    return said


def main():
    prefix = Path(os.environ.get("WINEPREFIX") or Path.home() / ".wine")
    written_file = prefix / WRITTEN_FILE
    try:
        resources = call(["xrdb", "-query"])
    except CallFailed as e:
        print(f"run: the desktop's display scale could not be read ({e}); {AS_IT_WAS}", file=sys.stderr)
        return 1
    try:
        current = logpixels_in_listing(call(["wine", "reg", "query", DESKTOP_KEY]))
    except (CallFailed, ValueError) as e:
        print(f"run: Wine's DPI could not be read ({e}); {AS_IT_WAS}", file=sys.stderr)
        return 1
    try:
        written = remembered_dpi(written_file.read_text())
    except FileNotFoundError:
        written = None
    except OSError as e:
        print(f"run: {written_file} could not be read ({e}); {AS_IT_WAS}", file=sys.stderr)
        return 1
    step = choose_dpi(xft_dpi_text(resources), current, written)
    try:
        if step.write is not None:
            call(["wine", "reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(step.write), "/f"])
        if step.remove:
            call(["wine", "reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f"])
    except CallFailed as e:
        print(f"run: Wine's DPI could not be set ({e}); {AS_IT_WAS}", file=sys.stderr)
        return 1
    try:
        if step.remember is None:
            written_file.unlink(missing_ok=True)
        elif step.remember != written:
            written_file.write_text(f"{step.remember}\n")
    except OSError as e:
        # The registry is as the step says; only what tells run.sh's value
        # from the user's is lost.
        print(f"run: {written_file} could not be written ({e}); the next run takes the DPI it finds "
              "for one set in winecfg", file=sys.stderr)
        print(step.say)
        return 1
    print(step.say)
    return 0


if __name__ == "__main__":
    sys.exit(main())
