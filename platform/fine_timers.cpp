#include "platform/fine_timers.h"

#include <windows.h>

#include "platform/multimedia_calls.h"
#include "platform/system_library.h"

namespace {

constexpr UINT FineTimerPeriodMs = 1;

// SetProcessInformation came with Windows 8, so it is looked up, not imported.
using SetProcessInformationCall = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

struct FineTimersRecord {
    bool periodBegun;  // timeBeginPeriod took the request, so timeEndPeriod owes it back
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
