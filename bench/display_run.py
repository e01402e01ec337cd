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

with Rig(display=True) as rig:
    p = rig.wine("display_bench.exe", stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out, _ = p.communicate(timeout=600)
    sys.stdout.write(out.decode(errors="replace"))
    sys.exit(p.returncode)
