#!/usr/bin/python3
"""The run command's display scale: tools/run.sh's step before it starts the
program (tools/desktop_dpi.py, run as run.sh runs it) against the rig's own
prefix copy and X display, whose resources say the desktop's Xft.dpi as a
desktop's session sets them. Step after step in the one prefix: the
desktop's 144 is taken, and the program started then draws for it (its
window 600 x 450, not 400 x 300); run.sh's own 144 follows the desktop to
192; with Xft.dpi gone, run.sh's value is taken away again; a value written
as winecfg writes it is kept while the desktop says 192, and when it says
nothing. Each time LogPixels is read back with `wine reg query` and the
line run.sh says is checked for the DPI it names.

    /usr/bin/python3 tests/run_display_scale_test.py"""
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import SOURCE, window_size  # noqa: E402
from report import check, finish, part, require  # noqa: E402
from rig import DPI_KEY, DPI_VALUE, wait_for  # noqa: E402
from shell_rig import ShellRig  # noqa: E402

DPI_STEP = SOURCE / "tools" / "desktop_dpi.py"
LOGPIXELS_LINE = re.compile(r"^\s+LogPixels\s+REG_DWORD\s+0x([0-9a-f]+)\s*$", re.M | re.I)
STEP_LIMIT = 180                        # seconds for the step's Wine calls
WINDOW_WAIT = 30                        # seconds for the program's window to come up

# The desktop's resources before a step: merged as a desktop sets its
# scale, or loaded whole, as a session that sets no Xft.dpi has them.
DESKTOP_AT = "Xft.dpi:\t{}\n"
DESKTOP_WITHOUT_XFT_DPI = "Xcursor.size:\t24\nXft.antialias:\t1\n"

# (what, LogPixels set before as winecfg does or "delete", the desktop's
#  Xft.dpi or None, LogPixels afterwards, how run.sh's line begins,
#  whether the program is started afterwards)
STEPS = [
    ("the desktop's 144 in a prefix with no DPI", "delete", 144, 144,
     "run: drawing for 144 DPI, the desktop's Xft.dpi (150 %)", True),
    ("run.sh's own 144, the desktop now at 192", None, 192, 192,
     "run: drawing for 192 DPI, the desktop's Xft.dpi (200 %)", False),
    ("run.sh's own 192, the desktop's Xft.dpi gone", None, None, None,
     "run: drawing for 96 DPI, Wine's default, as the desktop sets no Xft.dpi (the 192 DPI", False),
    ("winecfg's 120, the desktop at 192", 120, 192, 120, "run: keeping 120 DPI, set in winecfg", False),
    ("winecfg's 120, the desktop's Xft.dpi gone", None, None, 120, "run: keeping 120 DPI, set in winecfg", False),
]


def wine_reg(rig, *args):
    r = rig.run(["wine", "reg", *map(str, args)], timeout=STEP_LIMIT)
    require(r.returncode == 0, f"rig: wine reg {' '.join(map(str, args))} failed: {r.stderr.strip()}")
    return r.stdout


def logpixels(rig):
    """The prefix's LogPixels as Wine has it, or None when it has none."""
    found = LOGPIXELS_LINE.search(wine_reg(rig, "query", DPI_KEY))
    return int(found.group(1), 16) if found else None


def set_desktop(rig, xft_dpi):
    """The rig's X resources as a desktop at xft_dpi sets them (None: one that sets none)."""
    if xft_dpi is None:
        r = rig.run(["xrdb", "-nocpp", "-load"], input=DESKTOP_WITHOUT_XFT_DPI)
    else:
        r = rig.run(["xrdb", "-nocpp", "-merge"], input=DESKTOP_AT.format(xft_dpi))
    require(r.returncode == 0, f"rig: xrdb could not set the desktop's resources: {r.stderr.strip()}")


def run_step(rig, what, before, xft_dpi, expected, says):
    if before == "delete":
        rig.run(["wine", "reg", "delete", DPI_KEY, "/v", DPI_VALUE, "/f"], timeout=STEP_LIMIT)
        require(logpixels(rig) is None, f"rig: {what}: LogPixels could not be taken away")
    elif before is not None:
        wine_reg(rig, "add", DPI_KEY, "/v", DPI_VALUE, "/t", "REG_DWORD", "/d", before, "/f")
    set_desktop(rig, xft_dpi)
    r = rig.run([sys.executable, str(DPI_STEP)], timeout=STEP_LIMIT)
    check(r.returncode == 0 and not r.stderr, f"{what}: the step ended with {r.returncode}: {r.stderr.strip()}")
    said = r.stdout.strip()
    print(f"{what}: {said}", flush=True)
    check(said.startswith(says), f"{what}: run.sh says {said!r}, not {says!r}...")
    got = logpixels(rig)
    check(got == expected, f"{what}: LogPixels is {got}, not {expected}")


def program_draws_for(rig, dpi):
    """The program started now has its window sized for dpi."""
    rig.start_program(stderr=subprocess.DEVNULL)     # Wine's complaints of a rig without sound
    size = window_size(dpi)
    shown = wait_for(rig.probe, WINDOW_WAIT, interval=0.5, accept=lambda p: p.get("found") == 1)
    if not check(shown is not None, f"the program started at {dpi} DPI showed no window"):
        return
    got = (shown["right"] - shown["left"], shown["bottom"] - shown["top"])
    check(got == size, f"the program started at {dpi} DPI has a {got[0]} x {got[1]} window, not {size[0]} x {size[1]}")


def main():
    with part("run.sh's display scale, step after step"), ShellRig(pulse=False) as rig:
        for what, before, xft_dpi, expected, says, start in STEPS:
            with part(what):
                run_step(rig, what, before, xft_dpi, expected, says)
                if start:
                    program_draws_for(rig, expected)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
