#!/usr/bin/env bash
# Sets everything up, builds every configuration and runs every test:
#   native (plain, then AddressSanitizer + UndefinedBehaviorSanitizer, then
#   ThreadSanitizer for the threaded tests), and the Windows build, whose
#   unit tests and whole-program tests run under Wine, Xvfb and PulseAudio.
# Each build is a preset of CMakePresets.json, in build/<preset>.
# Usage: bash tools/test.sh [native|asan|tsan|win32|soak]
#   (one stage alone; with no name, every stage in that order)
set -uo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

usage() {
  echo "usage: bash tools/test.sh [native|asan|tsan|win32|soak]" >&2
  echo "  with no name every stage runs, in that order; with one, that stage alone" >&2
}
stages=(native asan tsan win32 soak)
if [ $# -gt 1 ]; then
  usage; exit 2
elif [ $# -eq 1 ]; then
  case $1 in
    native|asan|tsan|win32|soak) stages=("$1") ;;
    *) echo "tools/test.sh: no stage named '$1'" >&2; usage; exit 2 ;;
  esac
fi

# Each stage's wall time is printed after it, and the whole run's (set-up included) at the end.
run_began=$(date +%s)
bash tools/setup.sh || exit 1
. tools/wine-env.sh

jobs=$(nproc)
status=0
failed=()
built=()        # presets configured and built in this run
build_failed=() # presets whose configure or build failed in this run

seconds_since() { echo "$(( $(date +%s) - $1 )) s"; }

# How much of a failed build's log is shown: the whole end of it, where the
# compiler's or the linker's message and make's summary stand.
log_tail=80

# configure_and_build LABEL PRESET: once per run and preset; build/PRESET.*.log keep the output.
# A preset that failed earlier in the run fails again at once, already reported.
configure_and_build() {
  local name=$1 preset=$2 p
  for p in "${built[@]}"; do [ "$p" = "$preset" ] && return 0; done
  for p in "${build_failed[@]}"; do
    [ "$p" = "$preset" ] && { echo "-- not run: the $preset build failed above"; return 1; }
  done
  local log=build/$preset
  if ! cmake --preset "$preset" >"$log.configure.log" 2>&1; then
    cat "$log.configure.log"; status=1; failed+=("$name (configure)"); build_failed+=("$preset"); return 1
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >"$log.build.log" 2>&1; then
    echo "-- the last $log_tail lines of $log.build.log:"
    tail -n "$log_tail" "$log.build.log"
    status=1; failed+=("$name (build)"); build_failed+=("$preset"); return 1
  fi
  built+=("$preset")
}

# stage NAME LABEL BUILD-PRESET TEST-PRESET CTEST-ARGS...: LABEL names the stage in the FAILED line.
stage() {
  local name=$1 label=$2 build_preset=$3 test_preset=$4 began
  shift 4
  began=$(date +%s)
  echo "== $name"
  if configure_and_build "$label" "$build_preset"; then
    ctest --preset "$test_preset" "$@" || { status=1; failed+=("$label"); }
  fi
  echo "== $name: $(seconds_since "$began")"
}

mkdir -p build
for s in "${stages[@]}"; do
  case $s in
    native) stage "native" "native" native native -j "$jobs" ;;
    asan)
      stage "native, address and undefined-behaviour sanitizers" "native, address and undefined-behaviour sanitizers" \
        asan asan -j "$jobs" ;;
    tsan) stage "native, thread sanitizer" "native, thread sanitizer" tsan tsan -j "$jobs" ;;
    win32) stage "windows, under wine" "windows, under wine" win32 win32 ;;
    soak)
      if [ -n "${ZINNETAR_SKIP_SOAK:-}" ]; then
        echo "== windows, soak: skipped (ZINNETAR_SKIP_SOAK is set)"
      else
        # After the win32 stage, on its build as it is; alone, on the win32 build brought up to date first.
        stage "windows, soak" "soak" win32 soak
      fi ;;
  esac
done
echo "== all stages: $(seconds_since "$run_began")"

if [ $status -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
else
  echo "all test stages passed"
fi
exit $status
