#!/usr/bin/python3
"""The release archive as a Windows user gets it: made by the release
command's presets (CMakePresets.json, windows-release: a Release build of
the program alone, tests off) in a build folder of its own, which must
build without a warning; unpacked into a fresh folder, its contents
checked, and the unpacked program run once from its own folder through the
whole-program rig (shell_rig.py: openbox, a PulseAudio null sink, the run
command's Wine settings): its first frame and outline, a new trace on
Next!, the sound save... writes heard at the sink bit for bit on Play
(sound_judge.py, whose excuses "Wine's stream ran dry at the sound server"
and "lost on the way to the device" are not counted and listed in the
summary), and the close mark ending it with exit code 0.

    /usr/bin/python3 tests/release_archive_test.py CMAKE

CMAKE is the cmake program; the presets are the source tree's."""
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pe_resources  # noqa: E402
from facts import RATE, SOURCE, project_version  # noqa: E402
from report import check, finish, part  # noqa: E402
from shell_rig import (ROOT_COLOUR, ShellRig, closes, first_frame_and_outline, next_makes_new_trace,  # noqa: E402
                       play_and_check, play_to_judge_losses, wait_for_frames)
from sound_judge import read_wav_samples  # noqa: E402

CONTENTS = {"zinnetar.exe", "README.txt", "LICENSE"}
RELEASE_PRESET = "windows-release"
RESOURCE_CHECK = Path(__file__).resolve().parent / "shell_resources_check.py"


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


def run_unpacked(exe, unpacked):
    """The unpacked program as a user starts it, judged as the build's own."""
    with ShellRig(pulse=True) as rig:
        rig.start_program(exe=exe)
        if first_frame_and_outline(rig, [ROOT_COLOUR]) is None or next_makes_new_trace(rig) is None:
            return
        recording = unpacked / "sink.raw"
        recorder = rig.record(recording)
        wait_for_frames(recording, RATE // 2, 10)
        saved = read_wav_samples(rig.save_through_dialog(unpacked / "saved.wav"))
        play_and_check(rig, recording, saved, "Play of the unpacked program")
        play_to_judge_losses(rig, recording, saved, "Play once more to judge a loss")
        rig.stop_recording(recorder)
        closes(rig)


def main():
    cmake = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="zinnetar-release-") as tmp:
        build, unpacked = Path(tmp) / "release", Path(tmp) / "unpacked"
        exe = None
        with part("the release build"):
            archive = make_archive(cmake, build)
            if archive:
                built = sorted(p.name for p in (build / "bin").iterdir()) if (build / "bin").is_dir() else []
                check(built == ["zinnetar.exe"], f"the release build built {built}, not the program alone")
            if archive and check(archive.exists(), f"no {archive.name} was made"):
                exe = check_contents(archive, unpacked, build)
        if exe:
            with part("the unpacked program"):
                run_unpacked(exe, unpacked)
    code = finish()
    if code == 0:
        print("release archive: built without a warning, contents as released, and the unpacked program shows its "
              "first frame, draws a new trace on Next!, plays the saved sound bit for bit and closes with 0")
    return code


if __name__ == "__main__":
    sys.exit(main())
