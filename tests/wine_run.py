#!/usr/bin/python3
"""Runs a Windows test program under Wine in a rig of its own (its own copy
of the prefix, and with --display its own X display), passing on its
output; a program that does not end within its limit, or ends with an exit
code other than 0, fails.

    wine_run.py [--display] [--limit SECONDS] PROGRAM.exe [arguments...]
"""
import argparse
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import check, finish, part  # noqa: E402
from rig import Rig  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", action="store_true", help="give the program an X display")
    parser.add_argument("--limit", type=float, default=540, help="seconds the program may take")
    parser.add_argument("program")
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    a = parser.parse_args()
    name = Path(a.program).name
    with part(name), Rig(display=a.display) as rig:
        code, output = rig.wine_output(a.program, *a.arguments, timeout=a.limit, stderr=subprocess.STDOUT)
        sys.stdout.write(output)
        if check(code is not None, f"{name} did not finish within {a.limit:.0f} s"):
            check(code == 0, f"{name} ended with exit code {code}")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
