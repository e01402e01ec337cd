# Sourced by the scripts, and read by the test rig: the environment every
# Wine call of this checkout uses, for users and tests alike.
_zt_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEARCH=win32
export WINEPREFIX="${ZINNETAR_WINEPREFIX:-$_zt_top/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine's stream gets 400 ms at the sound server: the least with no glitch in the first minute (bench/README.md).
export PULSE_LATENCY_MSEC="${PULSE_LATENCY_MSEC:-400}"
unset _zt_top
