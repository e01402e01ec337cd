# Sourced by the scripts, and read by the test rig: the environment every
# Wine call of this checkout uses, for users and tests alike.
_zt_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEARCH=win32
export WINEPREFIX="${ZINNETAR_WINEPREFIX:-$_zt_top/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# How much the sound server buffers Wine's stream, instead of the 25 ms
# Wine's driver asks for. With 25 ms, Wine's stream underran about 29 s
# after it started (9 of 10 runs of a plain looping buffer, no feeder
# polling it) and now and then dropped or inserted a few frames in its first
# seconds; with 100 ms, 10 runs of 40 s came through without a frame out of
# place. With the server's default, the whole program's stream lost a few
# milliseconds or gained a gap of silence in about one sound in forty; with
# 200 ms none showed in 160 sounds. 200 ms held in both.
export PULSE_LATENCY_MSEC="${PULSE_LATENCY_MSEC:-200}"
unset _zt_top
