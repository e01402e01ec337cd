#!/usr/bin/python3
"""Runs the display benchmark under Wine on an Xvfb display of its own,
through the tests' runner of Windows programs (tests/wine_run.py).

    /usr/bin/python3 bench/display_run.py [build/win32/bin]
"""
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
RUN_LIMIT_S = 600

if __name__ == "__main__":
    built = os.environ.get("ZINNETAR_BIN", HERE.parent / "build" / "win32" / "bin")
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else built)
    runner = HERE.parent / "tests" / "wine_run.py"
    os.execv(sys.executable, [sys.executable, str(runner), "--display", "--limit", str(RUN_LIMIT_S),
                              str(folder / "display_bench.exe")])
