#!/usr/bin/env bash
# Sets everything up, builds the Windows program and starts it under Wine.
# Usage: bash tools/run.sh
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
bash tools/setup.sh
. tools/wine-env.sh

cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win32 --target zinnetar -j "$(nproc)" >/dev/null

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
exec wine build/win32/bin/zinnetar.exe
