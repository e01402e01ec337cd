# Sourced by the scripts, and read by the test rig: the environment every
# Wine call of this checkout uses, for users and tests alike.
_zt_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEARCH=win32
export WINEPREFIX="${ZINNETAR_WINEPREFIX:-$_zt_top/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# How much the sound server buffers Wine's stream, instead of the 25 ms
# Wine's driver asks for. About 27-30 s after the program starts, the
# wineserver writes out the registry that Wine's own sound and font code
# changed at the start, and Wine's sound threads stand still meanwhile; 25 ms
# runs dry then (silence inserted in 4 of 4 runs of a plain looping buffer
# with no feeder), and under load now and then besides. Plays from 5 to 60 s
# after the start, glitched (idle / two busy loops per core): the server's
# default 6 of 192 / 12 of 144, 60 ms 1 of 192 / 4 of 144, 100 ms 0 of 192 /
# 3 of 144, 200 ms 0 of 192 / 1 of 144, 300 ms 0 of 146 / 0 of 144 in one
# series and 0 of 144 / 10 of 144 in the next, 400 ms 0 of 144 / 0 of 288,
# 500 and 600 ms 0 of 144 / 0 of 144; press to first sample at the sink's
# monitor, median, 235 ms by default, 289 ms with 300, 350 ms with 400,
# 390 ms with 500, 450 ms with 600 (bench/README.md, "Sound from the first
# second"). 400 ms is the least with no glitch in either series.
export PULSE_LATENCY_MSEC="${PULSE_LATENCY_MSEC:-400}"
unset _zt_top
