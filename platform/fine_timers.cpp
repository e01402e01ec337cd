#include "platform/fine_timers.h"

#include <windows.h>

#include "platform/multimedia_calls.h"
#include "platform/system_library.h"

namespace {

constexpr UINT FineTimerPeriodMs = 1;

// CreateWaitableTimerExW's CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10
// 1803), which the toolchain's synchapi.h lacks; older systems refuse the
// flag, and the wait then ends on the timer tick.
constexpr DWORD HighResolutionTimerFlag = 0x00000002;
constexpr LONGLONG TimerUnitsPerMs = 10000;  // a waitable timer counts in 100 ns

// SetProcessInformation came with Windows 8, so it is looked up, not imported.
using SetProcessInformationCall = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

struct FineTimersRecord {
    bool periodBegun;         // timeBeginPeriod took the request, so timeEndPeriod owes it back
    bool waitTimerAsked;      // the UI thread's wait has asked for its timer once
    HANDLE preciseWaitTimer;  // the high-resolution timer the UI thread waits on, or none
};
FineTimersRecord FineTimers;

// Windows 11 ignores a process's timer period while none of its windows is
// seen, unless told that this one needs it regardless: the sound plays on
// behind other windows and minimised.
void keepPeriodWhileHidden() {
    SetProcessInformationCall setInformation;
    if (!takeSystemCall(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation", setInformation)) return;
    PROCESS_POWER_THROTTLING_STATE throttling = {};
    throttling.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    // Controlled, and switched off: the request is never ignored.
    throttling.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    throttling.StateMask = 0;
    setInformation(GetCurrentProcess(), ProcessPowerThrottling, &throttling, sizeof throttling);
}

}  // namespace

void beginFineTimers() {
    const MultimediaCallTable* calls = multimediaCalls();
    if (FineTimers.periodBegun || !calls) return;
    FineTimers.periodBegun = calls->timeBeginPeriod(FineTimerPeriodMs) == TIMERR_NOERROR;
    keepPeriodWhileHidden();
}

void endFineTimers() {
    if (!FineTimers.periodBegun) return;
    multimediaCalls()->timeEndPeriod(FineTimerPeriodMs);
    FineTimers.periodBegun = false;
}

void waitForMessageOrTime(DWORD ms) {
    // Asked once: a system without the flag would refuse it every time.
    if (!FineTimers.waitTimerAsked) {
        FineTimers.waitTimerAsked = true;
        FineTimers.preciseWaitTimer =
            CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimerFlag, TIMER_ALL_ACCESS);
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * TimerUnitsPerMs;  // negative: relative to now
    if (ms != INFINITE && FineTimers.preciseWaitTimer &&
        SetWaitableTimer(FineTimers.preciseWaitTimer, &due, 0, nullptr, nullptr, FALSE)) {
        MsgWaitForMultipleObjectsEx(1, &FineTimers.preciseWaitTimer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}
