#!/usr/bin/python3
"""Runs a Windows test program under Wine in a rig of its own (its own copy
of the prefix, and with --display its own X display), passing on its output
and its exit code.

    wine_run.py [--display] [--limit SECONDS] PROGRAM.exe [arguments...]
"""
import argparse
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rig import Rig  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", action="store_true", help="give the program an X display")
    parser.add_argument("--limit", type=float, default=540, help="seconds the program may take")
    parser.add_argument("program")
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    a = parser.parse_args()
    with Rig(display=a.display) as rig:
        code, output = rig.wine_output(a.program, *a.arguments, timeout=a.limit, stderr=subprocess.STDOUT)
        sys.stdout.write(output)
        if code is None:
            print(f"FAIL: {Path(a.program).name} did not finish within {a.limit:.0f} s")
            return 1
        return code


if __name__ == "__main__":
    sys.exit(main())
