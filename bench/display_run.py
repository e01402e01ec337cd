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
        code, output = rig.wine_output("display_bench.exe", timeout=RUN_LIMIT_S, stderr=subprocess.STDOUT)
        sys.stdout.write(output)
        if code is None:
            print(f"display_bench.exe did not finish within {RUN_LIMIT_S} s")
            return 1
        return code


if __name__ == "__main__":
    sys.exit(main())
