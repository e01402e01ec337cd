// Plays generated sounds through the real AudioOutput, step by step as its
// command line says, so that a script recording the sound device can check
// what was heard. Console program; one line of output per step.
//
//   audio_play_probe OUTDIR SEED STEP...
//   open         openAudioOutput(); prints its result, the devices, and the threads
//                running this program's own code before and after
//   press MS     presses Play, prints the playback state MS ms later, stops
//   close        closeAudioOutput()
//   wait MS      sleeps
//   play         generates the next sound (seeds SEED, SEED+1, ...), appends its 44100
//                doubles to OUTDIR/sounds.f64 and plays it to the end; prints the press and
//                the end in Unix microseconds and the stream restarts in between
//   replay MS    the same, pressing Play again MS ms after the first time
//   idle MS      prints each thread's CPU time over MS ms of silence: the main
//                thread, the feeder (the other one running this program's code)
//                and the sound system's threads
//   busy MS      the same while the sound plays again and again without a break
//   plays FROM TO  from FROM ms after this step begins, plays one sound after another
//                (as play does) while a press comes before TO ms; each line gives the
//                press in ms since the step began and in Unix microseconds
//   pollgaps MS  for MS ms, a thread made and looping as the feeder is (position read,
//                Sleep(1)) times its polls, and the longest the position stood still
//   watch MS     every 100 ms for MS ms, prints the position the feeder last read
//                and its restarts and reopens so far, in Unix microseconds
//   priority     once the feeder has read the device's position, prints the
//                feeder thread's priority (none when no feeder runs)
//   loop MS      with no AudioOutput open: a device of its own loops a buffer of
//                RingFrames frames counting 1 .. RingFrames, with no feeder and no
//                position polls, for MS ms (a recording shows every lost or added frame)
#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_output.h"
#include "audio/playback_stream.h"
#include "audio/stream_feeder.h"
#include "engine/random_source.h"
#include "engine/sample_generator.h"

namespace {

constexpr DWORD PlayDeadlineMs = 3000;  // a sound lasts one second; a stalled one fails its step
constexpr DWORD GapAfterPlayMs = 100;
constexpr DWORD GapSpreadMs = 46;  // varies the press of Play over a whole quarter period
constexpr DWORD BusyPollMs = 5;
constexpr DWORD WatchEveryMs = 100;
constexpr int MaxThreads = 256;
// A thread CreateThread has just made may be missing from a snapshot, or be
// listed before its start address is known (seen for up to 30 ms under
// load): the lists are taken again until they hold still.
constexpr DWORD ThreadsSteadyMs = 20;
constexpr DWORD ThreadsSettleLimitMs = 5000;
constexpr uint64_t UnixEpochIn100ns = 116444736000000000ull;  // 1970-01-01 as a FILETIME

struct ThreadList {
    int count;
    int own;      // threads that started in this program's code, not in a system library
    int unknown;  // threads whose start address Wine does not know yet
    DWORD id[MaxThreads];
    uint64_t cpu100ns[MaxThreads];
    bool ownCode[MaxThreads];
};

struct ProbeState {
    char soundsPath[MAX_PATH];
    uint32_t seed;
    int plays;
};
ProbeState Probe;

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

using QueryThread = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);

enum class ThreadStart { Program, Elsewhere, NotYetKnown };

// Where the thread began: in this executable's image (the main thread and
// the feeder do), or elsewhere (the sound system's own threads begin in its
// libraries).
ThreadStart threadStart(HANDLE thread) {
    static const QueryThread query =
        reinterpret_cast<QueryThread>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    const auto* image = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    void* start = nullptr;
    if (!query || query(thread, ThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) != 0 || !start) {
        return ThreadStart::NotYetKnown;
    }
    const auto* at = static_cast<const BYTE*>(start);
    return at >= image && at < image + nt->OptionalHeader.SizeOfImage ? ThreadStart::Program : ThreadStart::Elsewhere;
}

uint64_t threadCpu(HANDLE t) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(t, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<uint64_t>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
           (static_cast<uint64_t>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
}

void listThreads(ThreadList& list) {
    list.count = 0;
    list.own = 0;
    list.unknown = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snap, &entry); more && list.count < MaxThreads; more = Thread32Next(snap, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE t = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!t) continue;
        list.id[list.count] = entry.th32ThreadID;
        list.cpu100ns[list.count] = threadCpu(t);
        const ThreadStart start = threadStart(t);
        list.ownCode[list.count] = start == ThreadStart::Program;
        if (start == ThreadStart::Program) ++list.own;
        if (start == ThreadStart::NotYetKnown) ++list.unknown;
        ++list.count;
        CloseHandle(t);
    }
    CloseHandle(snap);
}

bool sameThreads(const ThreadList& a, const ThreadList& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        if (a.id[i] != b.id[i]) return false;
    }
    return true;
}

// The threads once every one is known: no start address still unknown, the
// same threads in two lists ThreadsSteadyMs apart, and at least fewestOwn of
// them in this program's code; after ThreadsSettleLimitMs, whatever is there.
void listSettledThreads(ThreadList& list, int fewestOwn) {
    const DWORD since = GetTickCount();
    static ThreadList previous;
    listThreads(previous);
    for (;;) {
        Sleep(ThreadsSteadyMs);
        listThreads(list);
        const bool settled = list.unknown == 0 && sameThreads(list, previous) && list.own >= fewestOwn;
        if (settled || GetTickCount() - since > ThreadsSettleLimitMs) return;
        previous = list;
    }
}

void openStep() {
    static ThreadList before;
    listSettledThreads(before, 0);
    const bool open = openAudioOutput();
    // An open output has started its feeder: wait for it to show (and, for a
    // steady list, for any other thread it may have started). A failed one
    // must have started none, so there is nothing to wait for.
    static ThreadList after;
    listSettledThreads(after, open ? before.own + 1 : 0);
    say("open %d devices %u own_threads %d %d\n", open ? 1 : 0, waveOutGetNumDevs(), before.own, after.own);
}

// The feeder raises its priority before its first poll, so once a
// position has been read the priority stands.
void priorityStep() {
    const DWORD since = GetTickCount();
    while (audioOutputPosition() == 0 && GetTickCount() - since < ThreadsSettleLimitMs) Sleep(1);
    static ThreadList threads;
    listSettledThreads(threads, 2);
    for (int i = 0; i < threads.count; ++i) {
        if (!threads.ownCode[i] || threads.id[i] == GetCurrentThreadId()) continue;
        HANDLE feeder = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threads.id[i]);
        if (!feeder) continue;
        say("priority %d\n", GetThreadPriority(feeder));
        CloseHandle(feeder);
        return;
    }
    say("priority none\n");
}

void pressStep(DWORD ms) {
    startPlayback();
    Sleep(ms);
    const PlaybackPlace state = playbackSnapshot();
    stopPlayback();
    say("press playing %d cursor %ld\n", state.playing ? 1 : 0, static_cast<long>(state.cursor));
}

void appendSound() {
    FILE* f = std::fopen(Probe.soundsPath, "ab");
    if (!f || std::fwrite(SampleBuffer, sizeof SampleBuffer, 1, f) != 1) {
        say("error cannot write %s\n", Probe.soundsPath);
        std::exit(3);
    }
    std::fclose(f);
}

bool awaitEnd(DWORD since) {
    while (playbackSnapshot().playing) {
        if (GetTickCount() - since > PlayDeadlineMs) return false;
        Sleep(1);
    }
    return true;
}

// The device bytes from the press of Play to the quarter that carries the
// sound's first frame, or -1 when no fill took the sound.
int64_t playAndMeasure(DWORD replayAfterMs, bool* ended) {
    startPlayback();
    const uint32_t pressedAt = audioOutputPosition();
    const DWORD pressedMs = GetTickCount();
    int64_t latency = -1;
    while (GetTickCount() - pressedMs < PlayDeadlineMs) {
        const PlaybackPlace state = playbackSnapshot();
        if (state.cursor != 0) {
            // Each fill so far took one quarter; the first was queued for the
            // boundary that many fills back, and plays three quarters later.
            const uint32_t now = audioOutputPosition();
            const int64_t fills = state.cursor / QuarterFrames;
            const int64_t firstBoundary = now / QuarterBytes - (fills - 1);
            latency = (firstBoundary + 3) * QuarterBytes - pressedAt;
            break;
        }
        if (!state.playing) break;
        Sleep(1);
    }
    if (replayAfterMs) {
        const DWORD elapsed = GetTickCount() - pressedMs;
        if (elapsed < replayAfterMs) Sleep(replayAfterMs - elapsed);
        startPlayback();
    }
    *ended = awaitEnd(GetTickCount());
    return latency;
}

// The wall clock in Unix microseconds, the clock the recorder's script reads.
uint64_t unixMicroseconds() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const uint64_t t = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    return (t - UnixEpochIn100ns) / 10;
}

void playStep(DWORD replayAfterMs) {
    seedRandom(Probe.seed + Probe.plays);
    generateSample();
    appendSound();
    bool ended = false;
    const uint32_t restartsBefore = StreamFeeder.restarts;
    const uint64_t pressedUs = unixMicroseconds();
    const int64_t latency = playAndMeasure(replayAfterMs, &ended);
    const uint64_t endedUs = unixMicroseconds();
    say("%s %d latency_bytes %lld pressed_us %llu ended_us %llu restarts %lu ended %d\n",
        replayAfterMs ? "replay" : "play", Probe.plays, static_cast<long long>(latency),
        static_cast<unsigned long long>(pressedUs), static_cast<unsigned long long>(endedUs),
        static_cast<unsigned long>(StreamFeeder.restarts - restartsBefore), ended ? 1 : 0);
    ++Probe.plays;
    Sleep(GapAfterPlayMs + (Probe.plays * 17) % GapSpreadMs);
}

void playsStep(DWORD fromMs, DWORD toMs) {
    const DWORD begun = GetTickCount();
    while (GetTickCount() - begun < fromMs) Sleep(1);
    while (GetTickCount() - begun < toMs) {
        seedRandom(Probe.seed + Probe.plays);
        generateSample();
        appendSound();
        bool ended = false;
        const DWORD atMs = GetTickCount() - begun;
        const uint64_t pressedUs = unixMicroseconds();
        const int64_t latency = playAndMeasure(0, &ended);
        say("early %d at_ms %lu pressed_us %llu latency_bytes %lld ended %d\n", Probe.plays,
            static_cast<unsigned long>(atMs), static_cast<unsigned long long>(pressedUs),
            static_cast<long long>(latency), ended ? 1 : 0);
        ++Probe.plays;
        Sleep(GapAfterPlayMs + (Probe.plays * 17) % GapSpreadMs);
    }
    say("plays restarts %lu\n", static_cast<unsigned long>(StreamFeeder.restarts));
}

void watchStep(DWORD ms) {
    const DWORD begun = GetTickCount();
    while (GetTickCount() - begun < ms) {
        say("watch at_us %llu position %lu restarts %lu reopens %lu\n",
            static_cast<unsigned long long>(unixMicroseconds()), static_cast<unsigned long>(audioOutputPosition()),
            static_cast<unsigned long>(StreamFeeder.restarts), static_cast<unsigned long>(StreamFeeder.reopens));
        Sleep(WatchEveryMs);
    }
}

struct PollTwinRecord {
    DWORD ms;
    LARGE_INTEGER frequency;
    double longestGapMs;      // between two polls
    int gapsOver[3];          // gaps longer than PollGapMarksMs
    double longestStillMs;    // the position reported the same
    long polls;
};
constexpr double PollGapMarksMs[3] = {10.0, 20.0, 36.0};
PollTwinRecord PollTwin;

double nowMs() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(PollTwin.frequency.QuadPart);
}

DWORD WINAPI pollTwinLoop(LPVOID) {
    const double begun = nowMs();
    double last = begun;
    double movedAt = begun;
    uint32_t lastPosition = audioOutputPosition();
    while (nowMs() - begun < PollTwin.ms) {
        const uint32_t position = audioOutputPosition();
        const double now = nowMs();
        const double gap = now - last;
        if (gap > PollTwin.longestGapMs) PollTwin.longestGapMs = gap;
        for (int m = 0; m < 3; ++m) {
            if (gap > PollGapMarksMs[m]) ++PollTwin.gapsOver[m];
        }
        if (position != lastPosition) {
            if (now - movedAt > PollTwin.longestStillMs) PollTwin.longestStillMs = now - movedAt;
            movedAt = now;
            lastPosition = position;
        }
        last = now;
        ++PollTwin.polls;
        Sleep(1);
    }
    return 0;
}

void pollGapsStep(DWORD ms) {
    PollTwin = PollTwinRecord{};
    PollTwin.ms = ms;
    QueryPerformanceFrequency(&PollTwin.frequency);
    HANDLE twin = CreateThread(nullptr, 0, pollTwinLoop, nullptr, 0, nullptr);
    if (!twin) {
        say("error pollgaps: no thread\n");
        std::exit(3);
    }
    WaitForSingleObject(twin, INFINITE);
    CloseHandle(twin);
    say("pollgaps polls %ld longest_gap_ms %.1f over_10ms %d over_20ms %d over_36ms %d longest_still_ms %.1f\n",
        PollTwin.polls, PollTwin.longestGapMs, PollTwin.gapsOver[0], PollTwin.gapsOver[1], PollTwin.gapsOver[2],
        PollTwin.longestStillMs);
}

int16_t CountingRing[RingFrames * 2];

void loopStep(DWORD ms) {
    for (int f = 0; f < RingFrames; ++f) {
        CountingRing[2 * f] = static_cast<int16_t>(f + 1);
        CountingRing[2 * f + 1] = static_cast<int16_t>(f + 1);
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 44100 * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        say("error loop: no device\n");
        std::exit(3);
    }
    WAVEHDR header = {};
    header.lpData = reinterpret_cast<LPSTR>(CountingRing);
    header.dwBufferLength = sizeof CountingRing;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFFu;
    waveOutPrepareHeader(device, &header, sizeof header);
    const uint64_t startedUs = unixMicroseconds();
    waveOutWrite(device, &header, sizeof header);
    Sleep(ms);
    MMTIME time = {};
    time.wType = TIME_BYTES;
    waveOutGetPosition(device, &time, sizeof time);
    waveOutReset(device);
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);
    say("loop started_us %llu position %lu\n", static_cast<unsigned long long>(startedUs),
        static_cast<unsigned long>(time.u.cb));
}

void cpuStep(const char* name, DWORD ms, bool playing) {
    if (playing) {
        seedRandom(Probe.seed);
        generateSample();
    }
    ThreadList start;
    listThreads(start);
    const DWORD startMs = GetTickCount();
    while (GetTickCount() - startMs < ms) {
        if (playing && !playbackSnapshot().playing) startPlayback();
        Sleep(BusyPollMs);
    }
    if (playing) {
        stopPlayback();
    }
    ThreadList end;
    listThreads(end);
    const DWORD elapsed = GetTickCount() - startMs;
    for (int i = 0; i < end.count; ++i) {
        uint64_t before = 0;
        for (int j = 0; j < start.count; ++j) {
            if (start.id[j] == end.id[i]) before = start.cpu100ns[j];
        }
        say("%s thread %lu %s cpu_ms %.1f of %lu\n", name, static_cast<unsigned long>(end.id[i]),
            end.id[i] == GetCurrentThreadId() ? "main" : end.ownCode[i] ? "feeder" : "system",
            (end.cpu100ns[i] - before) / 1e4,
            static_cast<unsigned long>(elapsed));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        say("usage: audio_play_probe OUTDIR SEED STEP...\n");
        return 2;
    }
    std::snprintf(Probe.soundsPath, sizeof Probe.soundsPath, "%s\\sounds.f64", argv[1]);
    Probe.seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    clearSample();
    for (int i = 3; i < argc; ++i) {
        const char* step = argv[i];
        const DWORD ms = i + 1 < argc ? static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10)) : 0;
        if (!std::strcmp(step, "open")) {
            openStep();
        } else if (!std::strcmp(step, "priority")) {
            priorityStep();
        } else if (!std::strcmp(step, "close")) {
            closeAudioOutput();
            say("closed\n");
        } else if (!std::strcmp(step, "wait")) {
            Sleep(ms);
            ++i;
        } else if (!std::strcmp(step, "press")) {
            pressStep(ms);
            ++i;
        } else if (!std::strcmp(step, "play")) {
            playStep(0);
        } else if (!std::strcmp(step, "replay")) {
            playStep(ms);
            ++i;
        } else if (!std::strcmp(step, "plays") && i + 2 < argc) {
            playsStep(ms, static_cast<DWORD>(std::strtoul(argv[i + 2], nullptr, 10)));
            i += 2;
        } else if (!std::strcmp(step, "pollgaps")) {
            pollGapsStep(ms);
            ++i;
        } else if (!std::strcmp(step, "watch")) {
            watchStep(ms);
            ++i;
        } else if (!std::strcmp(step, "loop")) {
            loopStep(ms);
            ++i;
        } else if (!std::strcmp(step, "idle") || !std::strcmp(step, "busy")) {
            cpuStep(step, ms, step[0] == 'b');
            ++i;
        } else {
            say("error unknown step %s\n", step);
            return 2;
        }
    }
    say("done\n");
    return 0;
}
