#include "platform/multimedia_calls.h"

#include "platform/system_library.h"

namespace {

struct MultimediaCallsRecord {
    MultimediaCallTable table;
    bool complete;  // every call was found
};

// The library stays loaded for the run: its calls are used until exit.
MultimediaCallsRecord loadMultimedia() {
    MultimediaCallsRecord r = {};
    const HMODULE winmm = loadSystemLibrary(L"winmm.dll");
    MultimediaCallTable& t = r.table;
    r.complete = winmm && takeSystemCall(winmm, "waveOutOpen", t.waveOutOpen) &&
                 takeSystemCall(winmm, "waveOutClose", t.waveOutClose) &&
                 takeSystemCall(winmm, "waveOutPrepareHeader", t.waveOutPrepareHeader) &&
                 takeSystemCall(winmm, "waveOutUnprepareHeader", t.waveOutUnprepareHeader) &&
                 takeSystemCall(winmm, "waveOutWrite", t.waveOutWrite) &&
                 takeSystemCall(winmm, "waveOutReset", t.waveOutReset) &&
                 takeSystemCall(winmm, "waveOutPause", t.waveOutPause) &&
                 takeSystemCall(winmm, "waveOutRestart", t.waveOutRestart) &&
                 takeSystemCall(winmm, "waveOutGetPosition", t.waveOutGetPosition) &&
                 takeSystemCall(winmm, "timeBeginPeriod", t.timeBeginPeriod) &&
                 takeSystemCall(winmm, "timeEndPeriod", t.timeEndPeriod) &&
                 takeSystemCall(winmm, "timeGetTime", t.timeGetTime);
    return r;
}

}  // namespace

const MultimediaCallTable* multimediaCalls() {
    // Made once, under the language's guard, whichever thread asks first.
    static const MultimediaCallsRecord Multimedia = loadMultimedia();
    return Multimedia.complete ? &Multimedia.table : nullptr;
}
