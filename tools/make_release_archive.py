#!/usr/bin/python3
"""Makes the release archive and its checksum file, the same bytes from the
same commit wherever and whenever they are made. The build's
release_archive target runs it (CMakeLists.txt); by hand:

    /usr/bin/python3 tools/make_release_archive.py --source DIR --zip OUT.zip --program EXE [--strip STRIP] TEXT...

OUT.zip holds the program and then the texts, in the order given, in one
folder named after the zip (OUT), and SHA256SUMS beside it holds the zip's
SHA-256 as `sha256sum` writes it. With --strip, the program goes in through
that strip program, for builds that link it with its symbols.

Nothing of the machine goes into the zip: no owner, no permissions of the
files on disk (programs 0755, texts 0644), no access or change times, no
local time zone. Every entry is dated at the release time, the first of:
  1. SOURCE_DATE_EPOCH, when set (the reproducible-builds convention);
  2. the time of the commit being built: `git log -1 --format=%ct` when DIR
     is the top of a git checkout; in an export made by `git archive`, which
     has no .git, the same time git wrote into COMMIT_TIME_FILE
     (.gitattributes has it substituted);
  3. else RELEASE_TIME_WITHOUT_COMMIT, the earliest time a zip entry can hold.
Zip entries hold that time in UTC, to the even second below."""
import argparse
import calendar
import hashlib
import os
import stat
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

COMMIT_TIME_FILE = Path("cmake") / "commit_time.txt"
RELEASE_TIME_WITHOUT_COMMIT = calendar.timegm((1980, 1, 1, 0, 0, 0))
SUMS_NAME = "SHA256SUMS"
PROGRAM_MODE, TEXT_MODE = 0o755, 0o644
UNIX_SYSTEM = 3                         # the "made by" system whose permissions zip readers apply


def commit_time_from_git(source):
    """The commit time of the checkout whose top is source, or None: not a
    checkout, no git, or git refuses the folder (another owner's)."""
    def git(*args):
        r = subprocess.run(["git", "-C", str(source), *args], capture_output=True, text=True)
        return r.stdout.strip() if r.returncode == 0 else None
    try:
        top = git("rev-parse", "--show-toplevel")
        # A source tree unpacked inside some other checkout is not that checkout's commit.
        if top is None or Path(top).resolve() != source.resolve():
            return None
        stamp = git("log", "-1", "--format=%ct")
    except OSError:
        return None
    return int(stamp) if stamp and stamp.isdigit() else None


def commit_time_from_export(source):
    """The commit time git archive wrote into the export, or None (in a
    checkout the file holds git's placeholder instead)."""
    try:
        stamp = (source / COMMIT_TIME_FILE).read_text().strip()
    except OSError:
        return None
    return int(stamp) if stamp.isdigit() else None


def release_time(source):
    """(seconds since 1970 UTC, where they came from)."""
    given = os.environ.get("SOURCE_DATE_EPOCH", "").strip()
    if given:
        if not given.isdigit():
            sys.exit(f"SOURCE_DATE_EPOCH is {given!r}, not a number of seconds")
        return int(given), "SOURCE_DATE_EPOCH"
    for found, origin in ((commit_time_from_git(source), "the commit's time, from git"),
                          (commit_time_from_export(source), f"the commit's time, from {COMMIT_TIME_FILE}")):
        if found is not None:
            return found, origin
    return RELEASE_TIME_WITHOUT_COMMIT, "no commit time found"


def zip_date(seconds):
    """The zip entry date of a time; none can be earlier than 1980."""
    return time.gmtime(max(seconds, RELEASE_TIME_WITHOUT_COMMIT))[:6]


def stripped(program, strip, workdir):
    """The program's bytes without its symbols. strip would write the current
    time into the file header; SOURCE_DATE_EPOCH=0 makes it write 0, as the
    linker does."""
    out = Path(workdir) / program.name
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run([strip, "--strip-all", "-o", str(out), str(program)], check=True, env=env)
    return out.read_bytes()


def write_archive(archive, program, texts, date, strip):
    folder = archive.name.removesuffix(".zip")
    partial = archive.with_name(archive.name + ".partial")
    with tempfile.TemporaryDirectory() as workdir, zipfile.ZipFile(partial, "w") as z:
        entries = [(program, PROGRAM_MODE, stripped(program, strip, workdir) if strip else program.read_bytes())]
        entries += [(text, TEXT_MODE, text.read_bytes()) for text in texts]
        for path, mode, data in entries:
            entry = zipfile.ZipInfo(f"{folder}/{path.name}", date_time=date)
            entry.create_system = UNIX_SYSTEM
            entry.external_attr = (stat.S_IFREG | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data, compresslevel=9)
    os.replace(partial, archive)


def write_sums(archive):
    digest = hashlib.sha256(archive.read_bytes()).hexdigest()
    sums = archive.with_name(SUMS_NAME)
    sums.write_text(f"{digest}  {archive.name}\n", newline="\n")
    return digest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", type=Path, required=True, help="the source tree being released")
    parser.add_argument("--zip", type=Path, required=True, help="the archive to write")
    parser.add_argument("--program", type=Path, required=True, help="the program, the first entry")
    parser.add_argument("--strip", help="strip program the program goes in through")
    parser.add_argument("texts", type=Path, nargs="*", help="the texts, the entries after it")
    args = parser.parse_args()

    seconds, origin = release_time(args.source)
    date = zip_date(seconds)
    write_archive(args.zip, args.program, args.texts, date, args.strip)
    digest = write_sums(args.zip)
    print(f"{args.zip.name}: {args.zip.stat().st_size} bytes, {1 + len(args.texts)} files dated "
          "{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC".format(*date), f"({origin}); {SUMS_NAME}: {digest}", flush=True)


if __name__ == "__main__":
    main()
