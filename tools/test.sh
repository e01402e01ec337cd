#!/usr/bin/env bash
# Sets everything up, builds every configuration and runs every test:
#   native (plain, then AddressSanitizer + UndefinedBehaviorSanitizer, then
#   ThreadSanitizer for the threaded tests), and the Windows build, whose
#   unit tests and whole-program tests run under Wine, Xvfb and PulseAudio.
# Usage: bash tools/test.sh
set -uo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
# Each stage's wall time is printed after it, and the whole run's (set-up included) at the end.
run_began=$(date +%s)
bash tools/setup.sh || exit 1
. tools/wine-env.sh

jobs=$(nproc)
status=0
failed=()

seconds_since() { echo "$(( $(date +%s) - $1 )) s"; }

# stage NAME BUILD-DIR CTEST-ARGS -- CMAKE-ARGS...
stage() {
  local name=$1 began
  began=$(date +%s)
  echo "== $name"
  build_and_test "$@"
  echo "== $name: $(seconds_since "$began")"
}

build_and_test() {
  local name=$1 dir=$2 ctest_args=$3
  shift 4
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; status=1; failed+=("$name (configure)"); return
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    grep -E "error|Error" "$dir.build.log" | head -40; status=1; failed+=("$name (build)"); return
  fi
  # shellcheck disable=SC2086
  if ! (cd "$dir" && ctest --output-on-failure $ctest_args); then
    status=1; failed+=("$name")
  fi
}

mkdir -p build
stage "native" build/native "-j $jobs" --
stage "native, address and undefined-behaviour sanitizers" build/asan "-j $jobs" -- -DZINNETAR_SANITIZE=address,undefined
stage "native, thread sanitizer" build/tsan "-j $jobs -L concurrency --no-tests=error" -- -DZINNETAR_SANITIZE=thread
stage "windows, under wine" build/win32 "-LE soak" -- -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake"
if [ -z "${ZINNETAR_SKIP_SOAK:-}" ] && [ -d build/win32 ]; then
  soak_began=$(date +%s)
  echo "== windows, soak"
  (cd build/win32 && ctest --output-on-failure -L soak --no-tests=ignore) || { status=1; failed+=("soak"); }
  echo "== windows, soak: $(seconds_since "$soak_began")"
fi
echo "== all stages: $(seconds_since "$run_began")"

if [ $status -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
else
  echo "all test stages passed"
fi
exit $status
