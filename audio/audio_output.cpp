#include "audio/audio_output.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "audio/playback_stream.h"
#include "audio/stream_feeder.h"

namespace {
constexpr WORD StreamChannels = 2;
constexpr DWORD StreamRate = 44100;
constexpr WORD StreamBits = 16;
constexpr WORD StreamBlockAlign = StreamChannels * StreamBits / 8;
constexpr DWORD FeederPollMs = 1;
constexpr DWORD LoopForever = 0xFFFFFFFFu;  // the largest loop count

struct AudioOutputState {
    HWAVEOUT device;
    WAVEHDR header;  // StreamRing, looped as often as the count allows
    HANDLE feeder;
    std::atomic<bool> stopRequested;
};
AudioOutputState AudioOutput;

uint32_t readPosition() {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    waveOutGetPosition(AudioOutput.device, &time, sizeof time);
    return time.u.cb;
}

// Fills the ring from where the sound is and hands it to the device, which
// starts playing it at once with its byte count from 0.
void startRing() {
    feederBegin(GetTickCount());
    WAVEHDR& h = AudioOutput.header;
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(StreamRing);
    h.dwBufferLength = RingBytes;
    h.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    h.dwLoops = LoopForever;
    waveOutPrepareHeader(AudioOutput.device, &h, sizeof h);
    waveOutWrite(AudioOutput.device, &h, sizeof h);
}

// Takes the ring back from the device.
void stopRing() {
    waveOutReset(AudioOutput.device);
    waveOutUnprepareHeader(AudioOutput.device, &AudioOutput.header, sizeof AudioOutput.header);
}

DWORD WINAPI feederLoop(LPVOID) {
    while (!AudioOutput.stopRequested.load()) {
        // The position stopped moving: the stream starts again, and the
        // sound goes on from where it was.
        if (feederPoll(readPosition(), GetTickCount()) == FeederAction::RestartStream) {
            stopRing();
            startRing();
        }
        Sleep(FeederPollMs);
    }
    return 0;
}
}  // namespace

bool openAudioOutput() {
    if (AudioOutput.device) return true;

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = StreamChannels;
    format.nSamplesPerSec = StreamRate;
    format.nAvgBytesPerSec = StreamRate * StreamBlockAlign;
    format.nBlockAlign = StreamBlockAlign;
    format.wBitsPerSample = StreamBits;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    AudioOutput.device = device;

    // No feeder runs yet, so this thread may fill the ring itself.
    startRing();

    AudioOutput.stopRequested.store(false);
    AudioOutput.feeder = CreateThread(nullptr, 0, feederLoop, nullptr, 0, nullptr);
    if (!AudioOutput.feeder) {
        closeAudioOutput();
        return false;
    }
    return true;
}

void closeAudioOutput() {
    if (!AudioOutput.device) return;
    if (AudioOutput.feeder) {
        AudioOutput.stopRequested.store(true);
        WaitForSingleObject(AudioOutput.feeder, INFINITE);
        CloseHandle(AudioOutput.feeder);
        AudioOutput.feeder = nullptr;
    }
    stopRing();
    waveOutClose(AudioOutput.device);
    AudioOutput.device = nullptr;
}

uint32_t audioOutputPosition() {
    if (!AudioOutput.device) return 0;
    return readPosition();
}
