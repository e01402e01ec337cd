#!/usr/bin/python3
"""The release archive as a Windows user gets it: made by the release
command's presets (CMakePresets.json, windows-release: a Release build of
the program alone, tests off) in a build folder of its own, which must
build without a warning; unpacked into a fresh folder, its contents
checked, and the unpacked program run once under Wine with a window
manager: it starts, Next! draws a new trace, and the close mark ends it with
exit code 0.

    /usr/bin/python3 tests/release_archive_test.py CMAKE

CMAKE is the cmake program; the presets are the source tree's."""
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pe_resources  # noqa: E402
from facts import AXIS_X, AXIS_Y, CLOSE_MARK, NEXT_FACE, SKIN_PATH, SOURCE, WINDOW_TITLE, project_version  # noqa: E402
from report import check, failures, finish  # noqa: E402
from rig import Rig, wait_for  # noqa: E402

CONTENTS = {"zinnetar.exe", "README.txt", "LICENSE"}
RELEASE_PRESET = "windows-release"
RESOURCE_CHECK = Path(__file__).resolve().parent / "shell_resources_check.py"
# Client pixels of the window: the glass band where the trace is drawn,
# the axis on its middle row.
GLASS_ROWS = (100, 170)
START_LIMIT = 30        # seconds for Wine to show the window from a fresh prefix copy
SHOW_LIMIT = 5          # seconds for a frame to show what the program drew
EXIT_LIMIT = 10         # seconds from the close press to the end of the process


def version():
    return ".".join(str(n) for n in project_version())


def stripped_problem(exe):
    """Why the executable still carries symbols or debug sections, or None."""
    try:
        image = pe_resources.Image(exe.read_bytes())
    except ValueError as error:
        return str(error)
    debug = [n for n in image.section_names() if n.startswith(".debug")]
    if image.symbols or debug:
        return f"{image.symbols} symbols, sections {debug}"
    return None


def glass_off_axis(screen, origin, skin):
    """How many pixels of the glass band, off the axis row, differ from the
    skin: zero while the trace is flat, many once a sound is drawn."""
    left, top = origin
    rows = slice(top + GLASS_ROWS[0], top + GLASS_ROWS[1] + 1)
    columns = slice(left + AXIS_X[0], left + AXIS_X[1] + 1)
    shown = screen[rows, columns]
    expected = skin[GLASS_ROWS[0]:GLASS_ROWS[1] + 1, AXIS_X[0]:AXIS_X[1] + 1]
    drawn = (shown != expected).any(axis=2)
    drawn[AXIS_Y - GLASS_ROWS[0]] = False
    return int(drawn.sum())


def make_archive(cmake, build):
    """The archive as the release command makes it, built in build."""
    steps = [("configure", [cmake, "--preset", RELEASE_PRESET, "-S", str(SOURCE), "-B", str(build)]),
             ("build", [cmake, "--build", str(build), "--target", "package", "-j", str(os.cpu_count() or 2)])]
    for step, command in steps:
        r = subprocess.run(command, capture_output=True, text=True, cwd=SOURCE)
        output = r.stdout + r.stderr
        if not check(r.returncode == 0, f"the release {step} failed:\n{output[-3000:]}"):
            return None
        warned = [line for line in output.splitlines() if "warning" in line.lower()]
        check(not warned, f"the release {step} printed {len(warned)} warnings, the first: {warned[:3]}")
    return build / f"Zinnetar-{version()}-win32.zip"


def check_contents(archive, unpacked, build):
    folder = archive.stem
    with zipfile.ZipFile(archive) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        check(names == {f"{folder}/{n}" for n in CONTENTS},
              f"the archive holds {sorted(names)}, not {sorted(CONTENTS)} in the folder {folder}")
        z.extractall(unpacked)
    home = unpacked / folder
    exe = home / "zinnetar.exe"
    if not check(exe.exists(), "no zinnetar.exe in the archive"):
        return None

    built = build / "bin" / "zinnetar.exe"
    print(f"zinnetar.exe: {built.stat().st_size} bytes as built, {exe.stat().st_size} in the archive", flush=True)
    problem = stripped_problem(exe)
    check(problem is None, f"the archive's zinnetar.exe is not stripped: {problem}")
    # What Windows reads from the file (icon, manifest, version, DLLs) survives stripping.
    r = subprocess.run([sys.executable, str(RESOURCE_CHECK), str(exe)], capture_output=True, text=True)
    check(r.returncode == 0, f"the archive's zinnetar.exe fails the resource checks:\n{r.stdout}")

    readme = (home / "README.txt").read_bytes() if (home / "README.txt").exists() else b""
    text = readme.decode("utf-8", "replace")
    check(text.startswith(f"Zinnetar {version()}"), "README.txt does not start with the program's name and version")
    check(b"\n" in readme and readme.count(b"\r\n") == readme.count(b"\n"),
          "README.txt does not have Windows line ends throughout")
    check("zinnetar.exe" in text and "nothing installed" in text,
          "README.txt does not say how to start the program and that it needs nothing installed")
    licence = (home / "LICENSE").read_bytes() if (home / "LICENSE").exists() else b""
    check(licence.replace(b"\r\n", b"\n") == (SOURCE / "LICENSE").read_bytes() and b"\r\n" in licence,
          "LICENSE is not the project's licence in Windows line ends")
    return exe


def run_unpacked(exe):
    skin = np.asarray(Image.open(SKIN_PATH).convert("RGB"), dtype=np.int16)
    with Rig(display=True, pulse=True, window_manager="openbox") as rig:
        shots = rig.tmp / "shots"
        shots.mkdir()

        def screen():
            return np.asarray(Image.open(rig.screenshot(shots / "screen.png")).convert("RGB"), dtype=np.int16)

        program = rig.wine(str(exe), cwd=str(exe.parent))
        window = rig.find_window(WINDOW_TITLE, START_LIMIT)
        if not check(window is not None, f"the unpacked program showed no window titled {WINDOW_TITLE!r}"):
            return

        def origin():
            r = rig.xdotool("getwindowgeometry", "--shell", window)
            values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
            return (int(values["X"]), int(values["Y"])) if r.returncode == 0 and "X" in values else None

        at = wait_for(origin, SHOW_LIMIT)
        if not check(at is not None, "the program's window has no position on the screen"):
            return
        flat = wait_for(lambda: glass_off_axis(screen(), at, skin) == 0, SHOW_LIMIT)
        check(flat, "before Next! the glass shows more than the skin and the flat trace")

        rig.xdotool("mousemove", at[0] + NEXT_FACE[0], at[1] + NEXT_FACE[1], "click", "1")
        drawn = wait_for(lambda: glass_off_axis(screen(), at, skin) > 0, SHOW_LIMIT)
        check(drawn, "after Next! the glass shows no new trace")

        rig.xdotool("mousemove", at[0] + CLOSE_MARK[0], at[1] + CLOSE_MARK[1], "click", "1")
        try:
            code = program.wait(EXIT_LIMIT)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"the close mark did not end the program with exit code 0 (got {code})")


def main():
    cmake = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="zinnetar-release-") as tmp:
        build = Path(tmp) / "release"
        archive = make_archive(cmake, build)
        if archive:
            built = sorted(p.name for p in (build / "bin").iterdir()) if (build / "bin").is_dir() else []
            check(built == ["zinnetar.exe"], f"the release build built {built}, not the program alone")
        if archive and check(archive.exists(), f"no {archive.name} was made"):
            exe = check_contents(archive, Path(tmp) / "unpacked", build)
            if exe:
                run_unpacked(exe)
    if not failures():
        print("release archive: built without a warning, contents as released, and the unpacked program starts, "
              "draws a new trace on Next! and closes")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
