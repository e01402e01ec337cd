#!/usr/bin/env bash
# Sets everything up, builds the Windows program and starts it under Wine on
# this desktop, saying what it does at every step.
# Usage: bash tools/run.sh
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

# Before anything long: without a desktop there is nowhere to show the window.
echo "run: checking the desktop"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
  echo "run: the X display $DISPLAY does not answer; start it from a desktop session." >&2
  exit 1
fi

bash tools/setup.sh
. tools/wine-env.sh

# Wine plays through the desktop's sound server; without one the program
# still runs, silently, and Wine falls back to ALSA with a page of complaints.
echo "run: checking the sound server"
if ! pactl info >/dev/null 2>&1; then
  echo "run: no sound server answers (PulseAudio, or PipeWire with pipewire-pulse); Zinnetar will start but play nothing." >&2
fi

# Build output goes to logs; they are shown when a step fails. The build is
# the tests' own (the win32 preset of CMakePresets.json, in build/win32), so
# neither this command nor tools/test.sh rebuilds what the other built.
mkdir -p build
echo "run: configuring the build in build/win32 (the win32 preset)"
if ! cmake --preset win32 >build/run-configure.log 2>&1; then
  cat build/run-configure.log >&2
  echo "run: configuring failed (build/run-configure.log)" >&2
  exit 1
fi
echo "run: building zinnetar.exe"
if ! cmake --build --preset win32 --target zinnetar -j "$(nproc)" >build/run-build.log 2>&1; then
  tail -n 80 build/run-build.log >&2
  echo "run: building failed (build/run-build.log)" >&2
  exit 1
fi

# Wine draws the program at the prefix's DPI, read as it starts: the
# desktop's display scale (its Xft.dpi), unless the user set one in winecfg.
# It says what it chose; when it cannot, it says so and the program starts
# at the DPI Wine already has.
/usr/bin/python3 tools/desktop_dpi.py || true

# The save dialog opens in the folder the program was started from: the
# user's home, as from a desktop's launcher, so sounds never land among the
# sources. Everything above is done; from here on every path is absolute.
if [ -n "${HOME:-}" ] && [ -d "$HOME" ]; then
  cd "$HOME"
fi
echo "run: starting Zinnetar under Wine in $PWD, where its save dialog first opens"
exec wine "$top/build/win32/bin/zinnetar.exe"
