#!/usr/bin/python3
"""Runs the display benchmark under Wine on an Xvfb display of its own.

    /usr/bin/python3 bench/display_run.py [build/win32/bin]
"""
import os
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
if len(sys.argv) > 1:
    os.environ["ZINNETAR_BIN"] = str(Path(sys.argv[1]).resolve())

from rig import Rig  # noqa: E402  (the folder above is set first)

RUN_LIMIT_S = 600


def main():
    with Rig(display=True) as rig:
        # Through a file, not a pipe: the wineserver Wine starts would hold a
        # pipe open after the benchmark has ended.
        output = rig.tmp / "output.txt"
        with open(output, "wb") as out:
            p = rig.wine("display_bench.exe", stdout=out, stderr=subprocess.STDOUT)
        code = p.wait(RUN_LIMIT_S)
        sys.stdout.write(output.read_text(errors="replace"))
        return code


if __name__ == "__main__":
    sys.exit(main())
