#!/usr/bin/python3
"""The release archive as a Windows user gets it: made by the release
command's presets (CMakePresets.json, windows-release: a Release build of
the program alone, tests off) in a build folder of its own, which must build
without a warning, its entries dated at the commit's time and SHA256SUMS
beside it the zip's own; made a second time from a copy of the sources
without git (as an export by git archive has them), in folders of other
names and lengths, later, in another time zone, with another umask and job
count, and compared with the first byte for byte, program, zip and
SHA256SUMS; made once more under SOURCE_DATE_EPOCH, which then dates it,
with its program unchanged; unpacked into a fresh folder, its contents
checked (the notices against the installed mingw-w64 and GCC packages'
copyright files), and the unpacked program run once from its own folder
through the whole-program rig (shell_rig.py: openbox, a PulseAudio null
sink, the run command's Wine settings): its first frame and outline, a new
trace on Next!, the sound save... writes heard at the sink bit for bit on
Play (sound_judge.py, whose excuses "Wine's stream ran dry at the sound
server" and "lost on the way to the device" are not counted and listed in
the summary), and the close mark ending it with exit code 0.

    /usr/bin/python3 tests/release_archive_test.py CMAKE

CMAKE is the cmake program; the presets are the source tree's."""
import calendar
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pe_resources  # noqa: E402
from facts import RATE, SOURCE, project_version  # noqa: E402
from recordings import wait_for_frames  # noqa: E402
from report import check, finish, part, require  # noqa: E402
from shell_rig import (ROOT_COLOUR, ShellRig, closes, first_frame_and_outline, next_makes_new_trace,  # noqa: E402
                       output_folder, play_and_check, play_to_judge_losses)
from sound_judge import read_wav_samples  # noqa: E402

# The archive's entries, in their order, in its one folder.
CONTENTS = ["zinnetar.exe", "README.txt", "LICENSE", "THIRD-PARTY-NOTICES.txt"]
WINDOWS_TEXTS = ["README.txt", "LICENSE", "THIRD-PARTY-NOTICES.txt"]
RELEASE_PRESET = "windows-release"
RESOURCE_CHECK = Path(__file__).resolve().parent / "shell_resources_check.py"
SUMS_NAME = "SHA256SUMS"

# When the archive's entries are dated: SOURCE_DATE_EPOCH if set, else the
# commit's time (from git in a checkout, from COMMIT_TIME_FILE in an export
# by git archive), else 1980-01-01, the earliest a zip entry holds; in UTC,
# to the even second below.
COMMIT_TIME_FILE = Path("cmake") / "commit_time.txt"
TIME_WITHOUT_COMMIT = calendar.timegm((1980, 1, 1, 0, 0, 0))
GIVEN_RELEASE_TIME = 1234567890         # a SOURCE_DATE_EPOCH unlike any commit's time

# The second build differs from the first in everything the bytes must not
# depend on: the folders' names and lengths, git (none), the time of day (it
# runs later), the time zone (UTC+14, whose clock is 14 hours ahead; a
# POSIX TZ needs a name of three letters or more, or it means UTC), the umask
# and the number of jobs.
SECOND_SOURCE = Path("sources-copied-without-git") / "zinnetar"
SECOND_BUILD = Path("second-release-build-in-a-longer-folder")
SECOND_TIME_ZONE = "LINT-14"
SECOND_UMASK = 0o077
SECOND_JOBS = 2
SHOWN_DIFFERENCES = 16

# The mingw-w64 parts linked into the program whose licences want their
# notice passed on, by the Files patterns of their entries in the package's
# copyright file; winpthreads first.
MINGW_COPYRIGHT = Path("/usr/share/doc/mingw-w64-i686-dev/copyright")
NOTICED_FILES = ["mingw-w64-libraries/winpthreads/*", "mingw-w64-libraries/winpthreads/include/pthread.h",
                 "*", "mingw-w64-crt/gdtoa/*"]
GCC_COPYRIGHT = Path("/usr/share/doc/gcc-mingw-w64-base/copyright")
RUNTIME_EXCEPTION_GRANT = re.compile(r"1\. Grant of Additional Permission\.\n\n(.*?)\n\n", re.S)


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


def release_targets():
    """What the release command's build preset builds."""
    presets = json.loads((SOURCE / "CMakePresets.json").read_text())
    return next(p["targets"] for p in presets["buildPresets"] if p["name"] == RELEASE_PRESET)


def without_given_time():
    """The environment of the tests without SOURCE_DATE_EPOCH, so that the
    builds date the archive themselves."""
    return {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}


def make_archive(cmake, source, build, env, umask=-1, jobs=os.cpu_count() or 2):
    """The archive as the release command makes it from source, built in build."""
    steps = [("configure", [cmake, "--preset", RELEASE_PRESET, "-S", str(source), "-B", str(build)]),
             ("build", [cmake, "--build", str(build), "--target", *release_targets(), "-j", str(jobs)])]
    for step, command in steps:
        r = subprocess.run(command, capture_output=True, text=True, cwd=source, env=env, umask=umask)
        output = r.stdout + r.stderr
        if not check(r.returncode == 0, f"the release {step} in {build} failed:\n{output[-3000:]}"):
            return None
        warned = [line for line in output.splitlines() if "warning" in line.lower()]
        check(not warned, f"the release {step} printed {len(warned)} warnings, the first: {warned[:3]}")
    return build / f"Zinnetar-{version()}-win32.zip"


def check_sums(archive):
    """SHA256SUMS beside the archive: one line, as sha256sum writes it, of the archive's digest."""
    sums = archive.with_name(SUMS_NAME)
    if not check(sums.exists(), f"no {SUMS_NAME} beside {archive.name}"):
        return
    digest = hashlib.sha256(archive.read_bytes()).hexdigest()
    written = sums.read_bytes()
    check(written == f"{digest}  {archive.name}\n".encode(),
          f"{SUMS_NAME} holds {written!r}, not the line \"{digest}  {archive.name}\" of the archive beside it")


def copyright_entries(path):
    """A Debian copyright file (machine-readable format): {Files pattern:
    (copyright, licence text)}, each text as the file's paragraphs spell it
    out (a leading space removed, " ." a blank line), in the entry or in the
    stand-alone paragraph of its licence's name."""
    def fields(paragraph):
        found, key = {}, None
        for line in paragraph.splitlines():
            if line[:1] in (" ", "\t") and key:
                found[key].append(line)
            elif ":" in line:
                key, value = line.split(":", 1)
                found[key] = [value.strip()]
        return found

    def text(lines):
        return "\n".join("" if line.strip() == "." else line[1:] for line in lines)

    paragraphs = [fields(p) for p in re.split(r"\n[ \t]*\n", path.read_text())]
    licences = {p["License"][0]: text(p["License"][1:]) for p in paragraphs if "License" in p and "Files" not in p}
    entries = {}
    for p in (p for p in paragraphs if "Files" in p):
        licence = text(p["License"][1:]) or licences.get(p["License"][0], "")
        for pattern in (f.strip() for f in p["Files"]):
            entries[pattern] = (" ".join(c.strip() for c in p["Copyright"]), licence)
    return entries


def words(text):
    return " ".join(text.split())


def check_notices(notices):
    """The notices name what each linked part's licence asks for, quoting the
    installed packages' own texts (compared word for word: line ends and
    indents are the notices' own)."""
    if not check(MINGW_COPYRIGHT.exists() and GCC_COPYRIGHT.exists(),
                 f"no {MINGW_COPYRIGHT} or {GCC_COPYRIGHT} to check the notices against (mingw-w64 and GCC's "
                 "packages are installed with their documentation by tools/setup.sh)"):
        return
    entries = copyright_entries(MINGW_COPYRIGHT)
    said = words(notices)
    for pattern in NOTICED_FILES:
        copyright, licence = entries.get(pattern, ("", ""))
        if check(licence, f"{MINGW_COPYRIGHT} has no licence text for {pattern}"):
            check(words(f"Copyright: {copyright}") in said and words(licence) in said,
                  f"THIRD-PARTY-NOTICES.txt does not carry the notice of {pattern} as {MINGW_COPYRIGHT} has it: "
                  f"\"Copyright: {copyright}\" and its licence, \"{licence[:60]}...\"")
    grant = RUNTIME_EXCEPTION_GRANT.search(GCC_COPYRIGHT.read_text())
    check(grant and words(grant.group(1)) in said and "libstdc++" in said and "libgcc" in said,
          f"THIRD-PARTY-NOTICES.txt does not say, in {GCC_COPYRIGHT}'s words, why libgcc and libstdc++ need no notice")


def check_contents(archive, unpacked, build):
    folder = archive.stem
    with zipfile.ZipFile(archive) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        check(names == [f"{folder}/{n}" for n in CONTENTS],
              f"the archive holds {names}, not {CONTENTS} in this order in the folder {folder}")
        z.extractall(unpacked)
    home = unpacked / folder
    exe = home / "zinnetar.exe"
    if not check(exe.exists(), "no zinnetar.exe in the archive"):
        return None

    built = build / "bin" / "zinnetar.exe"
    print(f"zinnetar.exe: {built.stat().st_size} bytes as built, {exe.stat().st_size} in the archive; "
          f"{archive.name}: {archive.stat().st_size} bytes", flush=True)
    problem = stripped_problem(exe)
    check(problem is None, f"the archive's zinnetar.exe is not stripped: {problem}")
    # What Windows reads from the file (icon, manifest, version, DLLs) survives stripping.
    r = subprocess.run([sys.executable, str(RESOURCE_CHECK), str(exe)], capture_output=True, text=True)
    check(r.returncode == 0, f"the archive's zinnetar.exe fails the resource checks:\n{r.stdout}")

    texts = {name: (home / name).read_bytes() if (home / name).exists() else b"" for name in WINDOWS_TEXTS}
    for name, data in texts.items():
        check(b"\n" in data and data.count(b"\r\n") == data.count(b"\n"),
              f"{name} does not have Windows line ends throughout")
    text = texts["README.txt"].decode("utf-8", "replace")
    check(text.startswith(f"Zinnetar {version()}"), "README.txt does not start with the program's name and version")
    check("zinnetar.exe" in text and "nothing installed" in text,
          "README.txt does not say how to start the program and that it needs nothing installed")
    check(f"certutil -hashfile {archive.name} SHA256" in text and SUMS_NAME in text,
          f"README.txt does not give the command that checks {archive.name} against {SUMS_NAME}")
    check(texts["LICENSE"].replace(b"\r\n", b"\n") == (SOURCE / "LICENSE").read_bytes(),
          "LICENSE is not the project's licence in Windows line ends")
    check_notices(texts["THIRD-PARTY-NOTICES.txt"].decode("utf-8", "replace"))
    return exe


def expected_release_time():
    """When the archive made from SOURCE without SOURCE_DATE_EPOCH is dated:
    the commit's time, found here as the rule says, not as the build finds it."""
    r = subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if r.returncode == 0 and (SOURCE / ".git").exists():
        return int(r.stdout)
    stamp = (SOURCE / COMMIT_TIME_FILE).read_text().strip() if (SOURCE / COMMIT_TIME_FILE).exists() else ""
    return int(stamp) if stamp.isdigit() else TIME_WITHOUT_COMMIT


def entry_date(seconds):
    return time.gmtime(seconds - seconds % 2)[:6]


def check_dates(archive, seconds, why):
    with zipfile.ZipFile(archive) as z:
        dates = {i.filename.rsplit("/", 1)[-1]: i.date_time for i in z.infolist()}
    wrong = {name: date for name, date in dates.items() if date != entry_date(seconds)}
    check(not wrong, f"{archive.parent.name}/{archive.name}: entries dated {wrong}, not {entry_date(seconds)} "
                     f"UTC ({why})")


def copy_without_git(source, copy):
    """The sources as an export by git archive has them: the files a checkout
    would commit, as they are in the working tree (uncommitted changes
    included, so that both builds build the same), no .git, and
    COMMIT_TIME_FILE as git archive writes it."""
    r = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                       capture_output=True)
    if r.returncode != 0 or not (source / ".git").exists():
        shutil.copytree(source, copy, ignore=shutil.ignore_patterns("build", "__pycache__", ".git"))
        return
    for name in filter(None, r.stdout.decode().split("\0")):
        if (source / name).is_file():
            (copy / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source / name, copy / name)
    export = subprocess.run(["git", "-C", str(source), "archive", "HEAD", "--", str(COMMIT_TIME_FILE)],
                            capture_output=True)
    require(export.returncode == 0, f"git archive cannot export {COMMIT_TIME_FILE} of HEAD: {export.stderr[-300:]}")
    with tarfile.open(fileobj=io.BytesIO(export.stdout)) as tar:
        (copy / COMMIT_TIME_FILE).write_bytes(tar.extractfile(str(COMMIT_TIME_FILE)).read())


def pe_field(data, offset):
    """The name of the file header field of a program at offset, if it is
    one that holds a time or a sum of the whole file, else ""."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return ""
    header = int.from_bytes(data[0x3C:0x40], "little")
    fields = {header + 8: "the link time", header + 24 + 64: "the checksum"}
    return next((f", {name}" for at, name in fields.items() if at <= offset < at + 4), "")


def differences(first, second):
    """Where two files differ, as cmp -l says it, or None when they are the same."""
    a, b = first.read_bytes(), second.read_bytes()
    if a == b:
        return None
    offsets = [i for i, (x, y) in enumerate(zip(a, b)) if x != y]
    shown = ", ".join(f"{i} (0x{i:x}: {a[i]:02x} {b[i]:02x}{pe_field(a, i)})" for i in offsets[:SHOWN_DIFFERENCES])
    sizes = f"; {len(a)} and {len(b)} bytes" if len(a) != len(b) else ""
    return f"{len(offsets)} bytes differ{sizes}; at {shown}"


def entry_differences(first, second):
    """The entries of two archives whose contents or headers differ."""
    def entries(archive):
        with zipfile.ZipFile(archive) as z:
            return {i.filename: (i.date_time, i.external_attr, i.create_system, i.extra, i.CRC) for i in z.infolist()}
    a, b = entries(first), entries(second)
    return {name: (a.get(name), b.get(name)) for name in a.keys() | b.keys() if a.get(name) != b.get(name)}


def check_reproduced(first_build, second_build):
    """The two builds' program and archive are the same, byte for byte."""
    archive = Path(f"Zinnetar-{version()}-win32.zip")
    for path in [Path("bin") / "zinnetar.exe", archive, Path(SUMS_NAME)]:
        first, second = first_build / path, second_build / path
        if not check(second.exists(), f"the second build made no {path}"):
            continue
        differ = differences(first, second)
        if differ and path == archive:
            differ += f"; entries that differ: {entry_differences(first, second)}"
        check(differ is None, f"{path.name} differs between {first_build} and {second_build}: {differ}")


def check_given_time(cmake, build):
    """SOURCE_DATE_EPOCH dates the archive made again in build, and changes
    nothing in its program."""
    archive = build / f"Zinnetar-{version()}-win32.zip"
    program = f"{archive.stem}/zinnetar.exe"
    with zipfile.ZipFile(archive) as z:
        committed = z.read(program)
    env = dict(without_given_time(), SOURCE_DATE_EPOCH=str(GIVEN_RELEASE_TIME))
    r = subprocess.run([cmake, "--build", str(build), "--target", *release_targets()], capture_output=True,
                       text=True, env=env)
    require(r.returncode == 0, f"the release build with SOURCE_DATE_EPOCH failed:\n{(r.stdout + r.stderr)[-3000:]}")
    check_dates(archive, GIVEN_RELEASE_TIME, "SOURCE_DATE_EPOCH")
    check_sums(archive)
    with zipfile.ZipFile(archive) as z:
        check(z.read(program) == committed,
              "the program in the archive made under SOURCE_DATE_EPOCH is not the one made without it")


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
    output_folder("release_archive")
    with tempfile.TemporaryDirectory(prefix="zinnetar-release-") as tmp:
        build, unpacked = Path(tmp) / "release", Path(tmp) / "unpacked"
        exe = archive = None
        with part("the release build"):
            archive = make_archive(cmake, SOURCE, build, without_given_time())
            if archive:
                built = sorted(p.name for p in (build / "bin").iterdir()) if (build / "bin").is_dir() else []
                check(built == ["zinnetar.exe"], f"the release build built {built}, not the program alone")
            if archive and check(archive.exists(), f"no {archive.name} was made"):
                check_sums(archive)
                check_dates(archive, expected_release_time(), "the commit's time")
                exe = check_contents(archive, unpacked, build)
        if exe:
            with part("the same release again, elsewhere and later"):
                source, second = Path(tmp) / SECOND_SOURCE, Path(tmp) / SECOND_BUILD
                copy_without_git(SOURCE, source)
                env = dict(without_given_time(), TZ=SECOND_TIME_ZONE)
                if make_archive(cmake, source, second, env, umask=SECOND_UMASK, jobs=SECOND_JOBS):
                    check_reproduced(build, second)
                    check_given_time(cmake, second)
            with part("the unpacked program"):
                run_unpacked(exe, unpacked)
    code = finish()
    if code == 0:
        print("release archive: built without a warning, its SHA256SUMS its own, the same bytes when built again "
              "elsewhere, contents as released, and the unpacked program shows its first frame, draws a new trace "
              "on Next!, plays the saved sound bit for bit and closes with 0")
    return code


if __name__ == "__main__":
    sys.exit(main())
