#include "audio/audio_output.h"

#include <windows.h>

#include <atomic>

#include "audio/device_loop.h"
#include "audio/playback_stream.h"
#include "audio/stream_feeder.h"
#include "engine/sample_generator.h"
#include "platform/fine_timers.h"
#include "platform/multimedia_calls.h"
#include "platform/system_library.h"

namespace {
constexpr DWORD LoopForever = 0xFFFFFFFFu;  // the largest loop count

// The multimedia class scheduler's task for audio work that must not wait:
// it runs the feeder ahead of ordinary threads, as the system's own sound does.
constexpr wchar_t FeederTask[] = L"Pro Audio";
constexpr wchar_t SchedulerLibrary[] = L"avrt.dll";

// avrt.dll came with Vista; its calls are looked up, so that a system
// without it still runs the program.
using JoinTaskCall = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
using LeaveTaskCall = BOOL(WINAPI*)(HANDLE);

struct AudioOutputState {
    const MultimediaCallTable* calls;  // winmm's, while a device may be open
    HWAVEOUT device;
    WAVEHDR header;  // StreamRing, looped as often as the count allows
    HANDLE feeder;
    std::atomic<bool> stopRequested;
    HANDLE playEvent;  // set by each Play, for a feeder that rests
    HANDLE stopEvent;  // set, and left set, when the feeder is to end
    HMODULE scheduler;        // avrt.dll while the feeder runs, where the system has it
    HANDLE feederTask;        // the scheduler's task the feeder joined, or none
    LeaveTaskCall leaveTask;  // how the feeder leaves it again
};
AudioOutputState AudioOutput;

void* schedulerCall(const char* name) { return systemCall(AudioOutput.scheduler, name); }

// On the feeder thread: the scheduler's Pro Audio task where the system has
// one, else the highest priority an ordinary program may give a thread.
// Either way it sleeps at every poll, so it takes little from the others.
void raiseFeederPriority() {
    JoinTaskCall joinTask = nullptr;
    AudioOutput.scheduler = loadSystemLibrary(SchedulerLibrary);
    if (AudioOutput.scheduler) {
        joinTask = reinterpret_cast<JoinTaskCall>(schedulerCall("AvSetMmThreadCharacteristicsW"));
        AudioOutput.leaveTask = reinterpret_cast<LeaveTaskCall>(schedulerCall("AvRevertMmThreadCharacteristics"));
    }
    DWORD taskIndex = 0;
    AudioOutput.feederTask = joinTask ? joinTask(FeederTask, &taskIndex) : nullptr;
    if (!AudioOutput.feederTask) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

void lowerFeederPriority() {
    if (AudioOutput.feederTask && AudioOutput.leaveTask) AudioOutput.leaveTask(AudioOutput.feederTask);
    if (AudioOutput.scheduler) FreeLibrary(AudioOutput.scheduler);
    AudioOutput.scheduler = nullptr;
    AudioOutput.feederTask = nullptr;
    AudioOutput.leaveTask = nullptr;
}

// The unit the device answered in, and its value: a driver may answer in
// another unit than the one asked for.
PositionUnit positionIn(const MMTIME& time, uint32_t& value) {
    switch (time.wType) {
    case TIME_BYTES:
        value = time.u.cb;
        return PositionUnit::Bytes;
    case TIME_SAMPLES:
        value = time.u.sample;
        return PositionUnit::Samples;
    case TIME_MS:
        value = time.u.ms;
        return PositionUnit::Milliseconds;
    default:
        return PositionUnit::Other;
    }
}

// The device's byte position; false when it gave none, or one in a unit that
// says nothing about bytes.
bool readPosition(uint32_t& bytes) {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    if (AudioOutput.calls->waveOutGetPosition(AudioOutput.device, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    uint32_t value = 0;
    const PositionUnit unit = positionIn(time, value);
    return bytePosition(unit, value, bytes);
}

// Takes the ring back from the device. The 1 ms polls end with its play.
void stopRing() {
    AudioOutput.calls->waveOutReset(AudioOutput.device);
    AudioOutput.calls->waveOutUnprepareHeader(AudioOutput.device, &AudioOutput.header, sizeof AudioOutput.header);
    endFineTimers();
}

// Hands the ring, filled by feederBegin, to the device, which starts playing
// it at once with its byte count from 0. False when the device refused it:
// then it holds nothing of ours.
bool startRing() {
    WAVEHDR& h = AudioOutput.header;
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(StreamRing);
    h.dwBufferLength = RingBytes;
    // Prepared with no flags, as the system asks; the loop is marked on the
    // prepared header, beside the flag preparing it set.
    if (AudioOutput.calls->waveOutPrepareHeader(AudioOutput.device, &h, sizeof h) != MMSYSERR_NOERROR) return false;
    h.dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
    h.dwLoops = LoopForever;
    if (AudioOutput.calls->waveOutWrite(AudioOutput.device, &h, sizeof h) != MMSYSERR_NOERROR) {
        stopRing();
        return false;
    }
    // The feeder now polls every millisecond, which a coarse timer tick would stretch.
    beginFineTimers();
    return true;
}

// Opens the default device for the stream's format; false when there is none
// or it refuses the format.
bool openDevice() {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = StreamChannels;
    format.nSamplesPerSec = SampleRate;
    format.nAvgBytesPerSec = StreamBytesPerSecond;
    format.nBlockAlign = StreamFrameBytes;
    format.wBitsPerSample = StreamSampleBits;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    if (AudioOutput.calls->waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    AudioOutput.device = device;
    return true;
}

// Lets go of a device that holds no ring of ours.
void releaseDevice() {
    AudioOutput.calls->waveOutClose(AudioOutput.device);
    AudioOutput.device = nullptr;
}

// Paused, the stream no longer runs, so the system's sound no longer holds
// off its sleep for us, and the feeder waits for Play without polling.
void restDevice() {
    AudioOutput.calls->waveOutPause(AudioOutput.device);
    endFineTimers();
}

void wakeDevice() {
    beginFineTimers();
    AudioOutput.calls->waveOutRestart(AudioOutput.device);
}

uint32_t tickNow() { return GetTickCount(); }

// A poll's millisecond is a sleep, which under Wine costs no call to its
// server, as a wait on the event would a thousand times a second; a longer
// wait (for a device) ends when the feeder is to stop.
void waitForStop(uint32_t ms) {
    if (ms <= FeederPollMs) {
        Sleep(ms);
    } else {
        WaitForSingleObject(AudioOutput.stopEvent, ms);
    }
}

void waitForPlayOrStop() {
    const HANDLE events[] = {AudioOutput.playEvent, AudioOutput.stopEvent};
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
}

// For a debugger, or DebugView, on Windows; Wine prints it on its debug
// channel as a warning of "seh" (WINEDEBUG=warn+seh). The line is ASCII.
void reportLine(const char* line) {
    wchar_t wide[sizeof DeviceLoop.line];
    size_t i = 0;
    for (; line[i] && i + 1 < sizeof wide / sizeof wide[0]; ++i) wide[i] = static_cast<wchar_t>(line[i]);
    wide[i] = L'\0';
    OutputDebugStringW(wide);
}

// From any thread: startPlayback's wake.
void playPressed() { SetEvent(AudioOutput.playEvent); }

const DeviceOperations WaveOut = {openDevice,  startRing, stopRing, releaseDevice, readPosition, restDevice,
                                  wakeDevice,  tickNow,   waitForStop, waitForPlayOrStop, reportLine};

// While it runs, this thread alone touches the device: it may close it and
// open another. Other threads read the position through feederPosition().
DWORD WINAPI feederLoop(LPVOID) {
    raiseFeederPriority();
    runDeviceLoop(WaveOut, AudioOutput.stopRequested);
    lowerFeederPriority();
    return 0;
}
}  // namespace

bool openAudioOutput() {
    if (AudioOutput.feeder) return true;
    AudioOutput.calls = multimediaCalls();
    if (!AudioOutput.calls) return false;  // no winmm, no device ever
    AudioOutput.playEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    AudioOutput.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!AudioOutput.playEvent || !AudioOutput.stopEvent) {
        closeAudioOutput();
        return false;
    }
    // No feeder runs yet, so this thread may fill the ring and open the
    // device itself. Without a device, or with one that takes the format but
    // not the ring, the feeder looks for one as after a loss.
    deviceLoopBegin(WaveOut);
    setPlaybackWake(playPressed);

    AudioOutput.stopRequested.store(false);
    AudioOutput.feeder = CreateThread(nullptr, 0, feederLoop, nullptr, 0, nullptr);
    if (!AudioOutput.feeder) {
        closeAudioOutput();
        return false;
    }
    return true;
}

void closeAudioOutput() {
    // Once the feeder has ended, the device is this thread's again, whichever
    // the feeder left open, or none.
    if (AudioOutput.feeder) {
        AudioOutput.stopRequested.store(true);
        SetEvent(AudioOutput.stopEvent);
        WaitForSingleObject(AudioOutput.feeder, INFINITE);
        CloseHandle(AudioOutput.feeder);
        AudioOutput.feeder = nullptr;
    }
    setPlaybackWake(nullptr);
    if (AudioOutput.device) {
        stopRing();
        releaseDevice();
    }
    for (HANDLE* event : {&AudioOutput.playEvent, &AudioOutput.stopEvent}) {
        if (*event) CloseHandle(*event);
        *event = nullptr;
    }
}

uint32_t audioOutputPosition() { return AudioOutput.feeder ? feederPosition() : 0; }
