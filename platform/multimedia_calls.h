// MultimediaCalls: what the program takes from winmm.dll (the wave-out
// device and the timer calls). winmm is not one of Windows' Known DLLs, so
// a static import of it would be searched for beside the program first; it
// is loaded from the system folder instead, and its calls taken once.
#pragma once
#include <windows.h>
#include <mmsystem.h>

struct MultimediaCallTable {
    decltype(&::waveOutOpen) waveOutOpen;
    decltype(&::waveOutClose) waveOutClose;
    decltype(&::waveOutPrepareHeader) waveOutPrepareHeader;
    decltype(&::waveOutUnprepareHeader) waveOutUnprepareHeader;
    decltype(&::waveOutWrite) waveOutWrite;
    decltype(&::waveOutReset) waveOutReset;
    decltype(&::waveOutPause) waveOutPause;
    decltype(&::waveOutRestart) waveOutRestart;
    decltype(&::waveOutGetPosition) waveOutGetPosition;
    decltype(&::timeBeginPeriod) timeBeginPeriod;
    decltype(&::timeEndPeriod) timeEndPeriod;
    decltype(&::timeGetTime) timeGetTime;
};

// winmm's calls, every one of them, taken on the first call (from any
// thread) and kept for the run; nullptr where the library or any call cannot
// be had, which the callers take as a system without sound or fine timers.
const MultimediaCallTable* multimediaCalls();
