#!/usr/bin/python3
"""Runs a display test program under Wine on a display of its own.

    display_gtest_run.py PROGRAM.exe [gtest arguments...]

The program's own result is the test's result; its output is passed on.
"""
import subprocess
import sys

from rig import Rig

RUN_LIMIT_S = 840


def main():
    program, *args = sys.argv[1:]
    with Rig(display=True) as rig:
        p = rig.wine(program, *args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            out, _ = p.communicate(timeout=RUN_LIMIT_S)
        except subprocess.TimeoutExpired:
            print(f"{program} did not finish within {RUN_LIMIT_S} s")
            return 1
        sys.stdout.write(out.decode(errors="replace"))
        return p.returncode


if __name__ == "__main__":
    sys.exit(main())
