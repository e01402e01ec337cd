#include "platform/multimedia_calls.h"

#include "platform/system_library.h"

namespace {

struct MultimediaCallsRecord {
    MultimediaCallTable table;
    bool complete;  // every call was found
};

template <typename Call>
bool take(HMODULE library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(systemCall(library, name));
    return call != nullptr;
}

// The library stays loaded for the run: its calls are used until exit.
MultimediaCallsRecord loadMultimedia() {
    MultimediaCallsRecord r = {};
    const HMODULE winmm = loadSystemLibrary(L"winmm.dll");
    MultimediaCallTable& t = r.table;
    r.complete = winmm && take(winmm, "waveOutOpen", t.waveOutOpen) && take(winmm, "waveOutClose", t.waveOutClose) &&
                 take(winmm, "waveOutPrepareHeader", t.waveOutPrepareHeader) &&
                 take(winmm, "waveOutUnprepareHeader", t.waveOutUnprepareHeader) &&
                 take(winmm, "waveOutWrite", t.waveOutWrite) && take(winmm, "waveOutReset", t.waveOutReset) &&
                 take(winmm, "waveOutPause", t.waveOutPause) && take(winmm, "waveOutRestart", t.waveOutRestart) &&
                 take(winmm, "waveOutGetPosition", t.waveOutGetPosition) &&
                 take(winmm, "timeBeginPeriod", t.timeBeginPeriod) && take(winmm, "timeEndPeriod", t.timeEndPeriod) &&
                 take(winmm, "timeGetTime", t.timeGetTime);
    return r;
}

}  // namespace

const MultimediaCallTable* multimediaCalls() {
    // Made once, under the language's guard, whichever thread asks first.
    static const MultimediaCallsRecord Multimedia = loadMultimedia();
    return Multimedia.complete ? &Multimedia.table : nullptr;
}
