// How late may the feeder's poll come? The real feeder (its loop,
// DeviceLoop, with feederPoll and fillQuarter) plays against a simulated
// device in simulated time: the device moves at 44100 frames a second, reports its position
// exactly, and takes bytes from the ring a fixed time ahead of what it
// reports, as an audio engine with a buffer of its own does. The feeder is
// polled at a fixed interval, once with one poll coming late. Every quarter
// the device took is compared, byte for byte, with what the feeder wrote for
// that lap of the ring.
//
//   feeder_lateness           prints the table of bench/README.md
//   feeder_lateness --check   checks the simulator on cases known by hand
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/device_loop.h"
#include "audio/playback_stream.h"
#include "engine/sample_generator.h"

namespace {

constexpr int64_t DeviceFramesPerSecond = SampleRate;
static_assert(DeviceFramesPerSecond * StreamFrameBytes == 176400, "the device plays 176,400 bytes a second");
constexpr int64_t UsPerSecond = 1000000;
constexpr int64_t UsPerMs = 1000;

constexpr uint32_t PollEveryMs[] = {1, 16, 50};
constexpr uint32_t ReadAheadMs[] = {0, 50, 100};
constexpr uint32_t StallMs = 150;          // the one late poll comes this much after it was due
constexpr uint32_t RunMs = 6000;           // simulated play per case
constexpr uint32_t PlayEveryMs = 750;      // shorter than the sound, so that every fill carries sound
constexpr uint32_t FixedStallDueMs = 2500;  // in the middle of the fourth Play
// The late poll due at each millisecond of one lap of the ring from FixedStallDueMs on.
constexpr uint32_t StallPhases = (RingFrames * UsPerSecond / DeviceFramesPerSecond + UsPerMs - 1) / UsPerMs;
constexpr uint32_t StartTickMs = 1000;  // the tick count when the stream starts; any will do

constexpr int RingQuarters = RingFrames / QuarterFrames;
// Room for the run and up to a second of read-ahead past its end.
constexpr int64_t MaxFrames = (RunMs + 1000) * DeviceFramesPerSecond / 1000;
constexpr int MaxQuarters = static_cast<int>(MaxFrames / QuarterFrames);
constexpr int HalfSound = SampleCount / 2;

// The sound is a ramp that sends every sample as a value of its own, never
// 0, so a heard frame tells which sample it carries and no quarter of one
// lap can pass for a quarter of another.
int16_t rampValue(int n) { return static_cast<int16_t>(n <= HalfSound ? n - HalfSound - 1 : n - HalfSound); }

constexpr int Silence = -1;

// The sample a heard value carries, or Silence.
int rampSample(int16_t v) { return v < 0 ? v + HalfSound + 1 : v > 0 ? v + HalfSound : Silence; }

// Half a step toward larger magnitude, so that the stream's truncation gives rampValue(n).
void fillRampSound() {
    for (int n = 0; n < SampleCount; ++n) {
        const int v = rampValue(n);
        SampleBuffer[n] = (v + (v < 0 ? -0.5 : 0.5)) / StreamPeak;
    }
}

struct LatenessCase {
    uint32_t pollEveryMs;
    uint32_t readAheadMs;
    bool stalls;
    uint32_t stallDueMs;  // the poll due then comes StallMs late; the later ones follow it
};

constexpr int MaxStaleListed = 8;
struct LatenessResult {
    int plays;
    int quartersHeard;  // quarters the device took whole
    int stale;          // of those, heard other than as refilled for their lap, by the bytes
    int verdictsApart;  // quarters the bytes and the times (taken before the refill) judge differently
    int neverRefilled;
    int64_t leastMarginUs;  // over the quarters the feeder refilled while the device played
    int staleListed[MaxStaleListed];
    int faults;  // anything that makes the run's figures meaningless
    const char* firstFault;
};

struct SimulatedDeviceRecord {
    int64_t taken;  // frames taken from the ring since it was handed over
    int64_t readAheadFrames;
    uint32_t reportedBytes;  // the position the next poll reads
    uint32_t nowMs;
    int actions;  // anything the loop did to the device but poll it, after its begin
};
SimulatedDeviceRecord Device;

// The device the loop polls: it stands open, playing, for the whole run;
// time is the bench's, so a wait passes none.
bool benchOpen() { return true; }
bool benchStartRing() { return true; }
void benchAct() { ++Device.actions; }
bool benchReadPosition(uint32_t& bytes) {
    bytes = Device.reportedBytes;
    return true;
}
uint32_t benchNow() { return Device.nowMs; }
void benchWait(uint32_t) {}
void benchReport(const char*) {}

const DeviceOperations BenchDevice = {benchOpen, benchStartRing, benchAct, benchAct,   benchReadPosition, benchAct,
                                      benchAct,  benchNow,       benchWait, benchAct, benchReport};

int16_t Heard[MaxFrames];     // what the device took, frame by frame of the stream
int16_t Refilled[MaxFrames];  // what the feeder wrote for each quarter's lap
bool RefillSeen[MaxQuarters];
int64_t RefilledAtUs[MaxQuarters];  // -1: written before the ring was handed over
int16_t RingBefore[RingFrames * 2];

void fault(LatenessResult& r, const char* what) {
    if (r.faults++ == 0) r.firstFault = what;
}

int64_t reportedFrames(uint32_t ms) { return ms * DeviceFramesPerSecond / 1000; }

// When the device takes the first frame of stream quarter k: as soon as its
// reported position plus its read-ahead goes past that frame.
int64_t firstTakenUs(int k) {
    const int64_t reported = static_cast<int64_t>(k) * QuarterFrames - Device.readAheadFrames + 1;
    if (reported <= 0) return 0;
    return (reported * UsPerSecond + DeviceFramesPerSecond - 1) / DeviceFramesPerSecond;
}

// The ring does not change between two polls, so what the device takes up
// to a poll is the ring as the poll before left it.
void deviceTakesUpTo(int64_t end, LatenessResult& r) {
    if (end > MaxFrames) {
        fault(r, "the device ran past the record");
        end = MaxFrames;
    }
    for (; Device.taken < end; ++Device.taken) {
        const int f = static_cast<int>(Device.taken % RingFrames);
        if (StreamRing[2 * f] != StreamRing[2 * f + 1]) fault(r, "the channels differ");
        Heard[Device.taken] = StreamRing[2 * f];
    }
}

void recordRefill(int q, int k, int64_t atUs, LatenessResult& r) {
    if (k >= MaxQuarters) {
        fault(r, "a refill past the record");
        return;
    }
    if (RefillSeen[k]) fault(r, "two refills for one lap of a quarter");
    // The ring holds both channels; the record keeps the left, which the device checks equal.
    for (int i = 0; i < QuarterFrames; ++i) {
        Refilled[static_cast<int64_t>(k) * QuarterFrames + i] = StreamRing[2 * (QuarterFrames * q + i)];
    }
    RefillSeen[k] = true;
    RefilledAtUs[k] = atUs;
}

// A quarter the poll wrote is for the device's next visit of it, as far as
// its reported position tells: the feeder knows no more. The sound never
// stops, so each refill differs from the lap before and shows in the bytes.
void recordRefills(uint32_t ms, int64_t reported, LatenessResult& r) {
    const int under = static_cast<int>(reported / QuarterFrames);
    for (int q = 0; q < RingQuarters; ++q) {
        int16_t* now = StreamRing + 2 * QuarterFrames * q;
        int16_t* before = RingBefore + 2 * QuarterFrames * q;
        if (std::memcmp(now, before, 2 * QuarterFrames * sizeof(int16_t)) == 0) continue;
        std::memcpy(before, now, 2 * QuarterFrames * sizeof(int16_t));
        const int ahead = ((q - under) % RingQuarters + RingQuarters) % RingQuarters;
        if (ahead == 0) {
            fault(r, "a quarter rewritten under the reported position");
            continue;
        }
        recordRefill(q, under + ahead, ms * UsPerMs, r);
    }
}

uint32_t firstPollMs(const LatenessCase& c) {
    // The poll grid runs through the late poll's due time.
    const uint32_t offset = c.stalls ? c.stallDueMs % c.pollEveryMs : 0;
    return offset ? offset : c.pollEveryMs;
}

uint32_t nextPollMs(const LatenessCase& c, uint32_t ms) {
    const uint32_t due = ms + c.pollEveryMs;
    return c.stalls && due == c.stallDueMs ? due + StallMs : due;
}

void judge(LatenessResult& r) {
    r.quartersHeard = static_cast<int>(Device.taken / QuarterFrames);
    r.leastMarginUs = INT64_MAX;
    for (int k = 0; k < r.quartersHeard; ++k) {
        const int64_t from = static_cast<int64_t>(k) * QuarterFrames;
        const bool asRefilled =
            RefillSeen[k] && std::memcmp(Heard + from, Refilled + from, QuarterFrames * sizeof(int16_t)) == 0;
        bool lateByTime = !RefillSeen[k];
        if (RefillSeen[k] && k >= RingQuarters) {
            const int64_t marginUs = firstTakenUs(k) - RefilledAtUs[k];
            lateByTime = marginUs <= 0;
            if (marginUs < r.leastMarginUs) r.leastMarginUs = marginUs;
        }
        if (!RefillSeen[k]) ++r.neverRefilled;
        if (lateByTime == asRefilled) ++r.verdictsApart;
        if (asRefilled) continue;
        if (r.stale < MaxStaleListed) r.staleListed[r.stale] = k;
        ++r.stale;
    }
}

LatenessResult play(const LatenessCase& c) {
    LatenessResult r = {};
    std::memset(RefillSeen, 0, sizeof RefillSeen);
    std::memset(StreamRing, 0, sizeof StreamRing);
    PlaybackState.place = PlaybackPlace{false, 0};
    Device = SimulatedDeviceRecord{0, c.readAheadMs * DeviceFramesPerSecond / 1000, 0, StartTickMs, 0};

    // Pressed before the start, so that the first lap carries sound too.
    startPlayback();
    ++r.plays;
    if (!deviceLoopBegin(BenchDevice)) fault(r, "the loop found no device");
    std::memcpy(RingBefore, StreamRing, sizeof StreamRing);
    for (int q = 0; q < RingQuarters; ++q) recordRefill(q, q, -1, r);

    uint32_t nextPlayMs = PlayEveryMs;
    for (uint32_t ms = firstPollMs(c); ms <= RunMs; ms = nextPollMs(c, ms)) {
        const int64_t reported = reportedFrames(ms);
        deviceTakesUpTo(reported + Device.readAheadFrames, r);
        // None at the very end, where no one would hear it.
        if (ms >= nextPlayMs && nextPlayMs < RunMs) {
            startPlayback();
            ++r.plays;
            nextPlayMs += PlayEveryMs;
        }
        Device.reportedBytes = static_cast<uint32_t>(reported * StreamFrameBytes);
        Device.nowMs = StartTickMs + ms;
        deviceLoopPass(BenchDevice);
        if (Device.actions) fault(r, "the feeder did more to the device than poll it");
        if (!PlaybackState.place.playing) fault(r, "the sound ran out, so a stale quarter could pass for silence");
        recordRefills(ms, reported, r);
    }
    judge(r);
    return r;
}

// Each Play heard from its first sample on, one after the other without a
// gap or a repeat, apart from the one quarter left out.
bool heardSoundWhole(const LatenessResult& r, int leftOut) {
    int next = 0;
    int starts = 0;
    bool heardAny = false;
    for (int64_t f = 0; f < static_cast<int64_t>(r.quartersHeard) * QuarterFrames; ++f) {
        if (f / QuarterFrames == leftOut) continue;
        const int n = rampSample(Heard[f]);
        if (n == 1 && f % QuarterFrames == 0) {
            ++starts;
        } else if (!heardAny || n != next) {
            std::printf("  heard frame %lld carries sample %d, not %d\n", static_cast<long long>(f), n, next);
            return false;
        }
        next = n + 1;
        heardAny = true;
    }
    if (starts != r.plays) std::printf("  %d Plays heard starting, of %d\n", starts, r.plays);
    return starts == r.plays;
}

// The first frames of stream quarter k heard as those of quarter j.
bool heardAs(int k, int j, int frames) {
    const int16_t* heard = Heard + static_cast<int64_t>(k) * QuarterFrames;
    return std::memcmp(heard, Heard + static_cast<int64_t>(j) * QuarterFrames, frames * sizeof(int16_t)) == 0;
}

int heardSample(int k, int frame) { return rampSample(Heard[static_cast<int64_t>(k) * QuarterFrames + frame]); }

int Failures;

void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++Failures;
}

bool staleExactly(const LatenessResult& r, const int* quarters, int count) {
    if (r.stale != count) {
        std::printf("  %d stale quarters, not %d\n", r.stale, count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (r.staleListed[i] != quarters[i]) {
            std::printf("  stale quarter %d is %d, not %d\n", i, r.staleListed[i], quarters[i]);
            return false;
        }
    }
    return true;
}

bool clean(const LatenessResult& r) {
    if (r.faults) std::printf("  %d faults, the first: %s\n", r.faults, r.firstFault);
    if (r.verdictsApart) std::printf("  bytes and times judge %d quarters differently\n", r.verdictsApart);
    return r.faults == 0 && r.verdictsApart == 0;
}

constexpr int64_t ThreeQuartersUs = 3 * QuarterFrames * UsPerSecond / DeviceFramesPerSecond;  // 136,054

int check() {
    {
        const LatenessResult r = play({1, 0, false, 0});
        expect(clean(r) && r.stale == 0 && r.quartersHeard > 100,
               "read where it reports, polled every 1 ms: no stale quarter");
        expect(heardSoundWhole(r, -1),
               "read where it reports, polled every 1 ms: every Play heard whole from its first sample");
        // A refill comes less than one poll after its boundary, three quarters
        // before the device reaches it.
        expect(r.leastMarginUs > ThreeQuartersUs - 1000 && r.leastMarginUs <= ThreeQuartersUs + 100,
               "read where it reports, polled every 1 ms: least margin three quarters less under one poll");
    }

    // Beyond three quarters ahead the device takes each refilled quarter
    // before the feeder sees it leave the quarter a lap behind: every lap
    // after the first, which the first feederBegin wrote, is stale.
    const uint32_t beyondMs[] = {140, 200};
    for (uint32_t aheadMs : beyondMs) {
        const LatenessResult r = play({1, aheadMs, false, 0});
        char what[120];
        std::snprintf(what, sizeof what,
                      "read %u ms ahead, beyond three quarters: every quarter after the first lap stale", aheadMs);
        expect(clean(r) && r.quartersHeard > 100 && r.stale == r.quartersHeard - RingQuarters, what);
    }

    // Boundary 55 comes at frame 110000, 2494.33 ms. The last poll in time
    // before the late one, at 2494 ms, stands at frame 109985, so the feeder
    // has refilled up to quarter 57; the late poll, due at 2495, comes at
    // 2645 at frame 116644, in quarter 58. Quarter 58 (from frame 116000) was
    // never refilled and is heard as quarter 54 was. With 100 ms (4410
    // frames) of read-ahead the device stands at frame 121054 when the late
    // poll writes quarters 59 and 60, which it had begun (118000, 120000).
    {
        const LatenessResult r = play({1, 0, true, 2495});
        const int stale[] = {58};
        expect(clean(r) && staleExactly(r, stale, 1) && r.neverRefilled == 1,
               "150 ms late, last poll just before a boundary, read where it reports: quarter 58 stale");
        expect(heardAs(58, 54, QuarterFrames) && heardSoundWhole(r, 58),
               "... quarter 58 heard as quarter 54, and the sound whole around it");
    }
    {
        const LatenessResult r = play({1, 100, true, 2495});
        const int stale[] = {58, 59, 60};
        expect(clean(r) && staleExactly(r, stale, 3),
               "the same with 100 ms of read-ahead: quarters 58, 59 and 60 stale");
        // The Play pressed at 2250 ms is heard from quarter 53 on, so quarter
        // 57 ends with sample 10000; the late poll writes 10001.. into 59 and
        // 12001.. into 60, of which the device has taken 1054 frames.
        expect(heardAs(58, 54, QuarterFrames) && heardAs(59, 55, QuarterFrames) && heardAs(60, 56, 1054) &&
                   heardSample(57, QuarterFrames - 1) == 10000 && heardSample(60, 1053) == 7054 &&
                   heardSample(60, 1054) == 13055,
               "... quarters 58 and 59 and 1054 frames of 60 heard a lap late, samples 10001 to 13054 never heard");
    }
    // One poll later the last in time, at 2495 ms, stands at frame 110029 and
    // refills quarter 58; the late one, at 2646 ms, stands at frame 116688,
    // short of quarter 59 (118000).
    {
        const LatenessResult r = play({1, 0, true, 2496});
        expect(clean(r) && r.stale == 0,
               "150 ms late, last poll just after a boundary, read where it reports: none stale");
    }

    // A refill comes at most one poll after its boundary.
    for (uint32_t everyMs : PollEveryMs) {
        for (uint32_t aheadMs : ReadAheadMs) {
            const LatenessResult r = play({everyMs, aheadMs, false, 0});
            const int64_t bestUs = ThreeQuartersUs - aheadMs * UsPerMs;
            char what[120];
            std::snprintf(what, sizeof what,
                          "every %u ms, %u ms ahead: "
                          "least margin within one poll of three quarters less the read-ahead",
                          everyMs, aheadMs);
            expect(clean(r) && r.leastMarginUs > bestUs - everyMs * UsPerMs && r.leastMarginUs <= bestUs + 100, what);
            const LatenessResult s = play({everyMs, aheadMs, true, FixedStallDueMs});
            std::snprintf(what, sizeof what, "every %u ms, %u ms ahead, one poll late: bytes and times agree", everyMs,
                          aheadMs);
            expect(clean(s), what);
        }
    }
    std::printf("%d failed\n", Failures);
    return Failures ? 1 : 0;
}

void printMarginMs(int64_t us) {
    if (us == INT64_MAX) {
        std::printf(" — |");
    } else {
        std::printf(" %.1f ms |", us / 1000.0);
    }
}

int table() {
    std::printf("| poll every | read-ahead | quarters heard | stale | least margin | one poll late at %u ms: stale | "
                "over %u phases: fewest / most stale | phases with a stale quarter |\n",
                FixedStallDueMs, StallPhases);
    std::printf("|---|---|---|---|---|---|---|---|\n");
    int faults = 0;
    for (uint32_t everyMs : PollEveryMs) {
        for (uint32_t aheadMs : ReadAheadMs) {
            const LatenessResult r = play({everyMs, aheadMs, false, 0});
            const LatenessResult fixed = play({everyMs, aheadMs, true, FixedStallDueMs});
            int fewest = INT32_MAX;
            int most = 0;
            uint32_t phasesStale = 0;
            faults += r.faults + r.verdictsApart + fixed.faults + fixed.verdictsApart;
            for (uint32_t phase = 0; phase < StallPhases; ++phase) {
                const LatenessResult s = play({everyMs, aheadMs, true, FixedStallDueMs + phase});
                faults += s.faults + s.verdictsApart;
                if (s.stale < fewest) fewest = s.stale;
                if (s.stale > most) most = s.stale;
                if (s.stale) ++phasesStale;
            }
            std::printf("| %u ms | %u ms | %d | %d |", everyMs, aheadMs, r.quartersHeard, r.stale);
            printMarginMs(r.leastMarginUs);
            std::printf(" %d | %d / %d | %u |\n", fixed.stale, fewest, most, phasesStale);
        }
    }
    if (faults) std::printf("\n%d faults or disagreements: the table means nothing (run --check)\n", faults);
    return faults ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    fillRampSound();
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return check();
    if (argc != 1) {
        std::fprintf(stderr, "usage: feeder_lateness [--check]\n");
        return 2;
    }
    return table();
}
