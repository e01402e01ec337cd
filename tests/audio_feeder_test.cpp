// The feeder's decisions on the device's position, apart from the device:
// which quarters to refill, the 32-bit wrap and readings that step back, a
// position that stands (restart, then reopen, with growing waits), and a
// Play pressed before, during or after the device went away.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include "audio/device_loop.h"
#include "audio/playback_stream.h"
#include "audio/stream_feeder.h"
#include "engine/sample_generator.h"
#include "tests/audio_test_sound.h"

namespace {

constexpr int16_t Untouched = 0x5A5A;  // a value no fill of the marked sound writes
constexpr uint32_t WinePrebufferBytes = 17640;  // Wine takes 100 ms from the ring as soon as it is written
constexpr uint32_t WineStepBytes = 1764;        // and then moves on in 10 ms steps
constexpr uint32_t BytesPerSecond = 176400;
constexpr uint64_t Pow2_31 = 1ull << 31;
constexpr uint64_t Pow2_32 = 1ull << 32;

// How a device reports its 64-bit count of bytes played as a 32-bit position.
enum class PositionCount {
    Wraps,      // modulo 2^32, as Windows does
    Saturates,  // stuck at 0xFFFFFFFF from 2^31 on, as Wine's 32-bit MulDiv does
};

// A sound device that plays StreamRing in a loop, taking bytes from it at
// its own position, and records every frame it took. The feeder's own loop
// (DeviceLoop) drives it through the operations below; each call is logged.
constexpr int HeardCapacity = 1 << 20;
constexpr int OpsLogCapacity = 4096;
constexpr uint32_t Never = 0x80000000u;  // a device that does not come back within the test
struct SimulatedDeviceState {
    uint64_t played;  // bytes taken from the ring since the stream (re)started
    PositionCount count;
    uint32_t prebufferBytes;  // taken at once whenever the ring is written
    uint32_t nowMs;
    uint32_t waitEndsBy;  // a wait returns by then at the latest (the end of the stretch a test runs)
    bool stepsByHand;     // the test moves the device; a wait only passes the time
    int restarts;             // rings written again on an open device (a restart)
    int32_t cursorAtRestart;  // the last sample sent when the restart came
    int heardAtRestart;       // frames heard when the restart came
    uint32_t readBack;        // the next reading falls this many bytes short, as a jittering driver's may
    bool gone;                // the device went away: it takes nothing and its count stands, resets or not
    bool open;                // a device is open
    bool ringHeld;            // it holds the ring
    bool stoppedSinceOpen;    // the ring was taken back since the device opened: the next is a restart
    bool paused;              // it rests
    uint32_t serverBackMs;    // from then on an open finds a device (after the loss)
    int reopens;              // opens the loop tried after the one at its begin
    int heardAtReopen;        // frames heard when a reopen last found a device
    int readsWhilePaused;     // position reads of a resting device
    int restingWaits;         // waits for Play that found none
    uint32_t longestWait;     // the longest wait the loop asked for
    uint32_t opensAt[16];     // when the loop tried to open a device, in turn
    int opensTried;
    int reports;
    char lastLine[128];       // the last line the loop reported
    uint32_t lastSoundHeardMs;  // when the device last took a frame of sound
    uint32_t restedAtMs;        // when the loop last rested it
    char opsLog[OpsLogCapacity];  // the operations in turn, each followed by a space
    int heardLength;
    int16_t heard[HeardCapacity];
};
SimulatedDeviceState Device;

void logOperation(const char* name) {
    const size_t used = std::strlen(Device.opsLog);
    std::snprintf(Device.opsLog + used, sizeof Device.opsLog - used, "%s ", name);
}

void take(uint64_t bytes) {
    for (uint64_t b = 0; b < bytes; b += 4, Device.played += 4) {
        const int f = static_cast<int>(Device.played / 4 % RingFrames);
        ASSERT_EQ(StreamRing[2 * f], StreamRing[2 * f + 1]) << "channels differ at ring frame " << f;
        ASSERT_LT(Device.heardLength, HeardCapacity);
        if (StreamRing[2 * f] != 0) Device.lastSoundHeardMs = Device.nowMs;
        Device.heard[Device.heardLength++] = StreamRing[2 * f];
    }
}

// Moves the device on without recording, over a ring that holds only silence.
void skip(uint64_t bytes) {
    for (int16_t v : StreamRing) ASSERT_EQ(v, 0) << "a skip would hide sound";
    Device.played += bytes;
}

bool plays() { return Device.open && Device.ringHeld && !Device.paused && !Device.gone; }

uint32_t reading() {
    if (Device.count == PositionCount::Saturates && Device.played >= Pow2_31) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(Device.played - Device.readBack);
}

bool simOpen() {
    logOperation("open");
    ++Device.reopens;
    if (Device.opensTried < 16) Device.opensAt[Device.opensTried] = Device.nowMs;
    ++Device.opensTried;
    if (Device.gone && Device.nowMs - Device.serverBackMs >= 0x80000000u) return false;
    Device.gone = false;
    Device.open = true;
    Device.stoppedSinceOpen = false;
    Device.paused = false;
    return true;
}

bool simStartRing() {
    logOperation("startRing");
    if (Device.stoppedSinceOpen) {
        ++Device.restarts;
    } else {
        Device.heardAtReopen = Device.heardLength;
    }
    Device.ringHeld = true;
    // A device that has gone keeps its count through the reset and takes nothing.
    if (Device.gone) return true;
    Device.played = 0;
    take(Device.prebufferBytes);
    return true;
}

// Before the ring is filled again: where the sound stood when the device stopped.
void simStopRing() {
    logOperation("stopRing");
    Device.cursorAtRestart = PlaybackState.place.cursor;
    Device.heardAtRestart = Device.heardLength;
    Device.ringHeld = false;
    Device.stoppedSinceOpen = true;
    Device.paused = false;
}

void simClose() {
    logOperation("close");
    Device.open = false;
}

bool simReadPosition(uint32_t& bytes) {
    if (Device.paused) ++Device.readsWhilePaused;
    bytes = reading();
    return true;
}

void simRest() {
    logOperation("rest");
    Device.restedAtMs = Device.nowMs;
    Device.paused = true;
}

void simWake() {
    logOperation("wake");
    Device.paused = false;
}

uint32_t simNow() { return Device.nowMs; }

// Time passes a millisecond at a time, the device moving in Wine's 10 ms
// steps while it plays; the wait ends early at the end of the test's stretch.
void simWait(uint32_t ms) {
    if (ms > Device.longestWait) Device.longestWait = ms;
    for (uint32_t t = 0; t < ms && static_cast<int32_t>(Device.waitEndsBy - Device.nowMs) > 0; ++t) {
        ++Device.nowMs;
        if (!Device.stepsByHand && plays() && Device.nowMs % 10 == 0) take(WineStepBytes);
    }
}

// Nothing else runs in the test: a wait for Play that would block lets a
// millisecond pass instead, so the test's time goes on.
void simWaitForPlay() {
    if (playbackSnapshot().playing) return;
    ++Device.restingWaits;
    simWait(1);
}

void simReport(const char* line) {
    ++Device.reports;
    std::snprintf(Device.lastLine, sizeof Device.lastLine, "%s", line);
}

const DeviceOperations SimulatedDevice = {simOpen, simStartRing, simStopRing, simClose, simReadPosition, simRest,
                                          simWake, simNow,       simWait,     simWaitForPlay, simReport};

void pass() {
    if (Device.stepsByHand) Device.waitEndsBy = Device.nowMs + 1;
    deviceLoopPass(SimulatedDevice);
}

void runFor(uint32_t ms) {
    const uint32_t end = Device.nowMs + ms;
    Device.waitEndsBy = end;
    while (Device.nowMs != end) pass();
}

void tick() { runFor(1); }

// The device takes step bytes in the time that takes at 44100 Hz, then the feeder polls.
void stepAndPoll(uint32_t step) {
    if (plays()) take(step);
    const uint32_t ms = (step * 1000u + BytesPerSecond - 1) / BytesPerSecond;
    Device.nowMs += ms - 1;
    pass();
}

// The loop's begin on a device that is there, or (absentUntilMs) comes only then.
void beginDevice(PositionCount count, uint32_t prebufferBytes, uint32_t absentUntilMs = 0) {
    resetStream();
    fillMarkedSound();
    Device.count = count;
    Device.prebufferBytes = prebufferBytes;
    Device.nowMs = 1000;
    Device.stepsByHand = false;
    Device.restarts = 0;
    Device.readBack = 0;
    Device.gone = absentUntilMs != 0;
    Device.serverBackMs = absentUntilMs;
    Device.open = false;
    Device.ringHeld = false;
    Device.paused = false;
    Device.readsWhilePaused = 0;
    Device.restingWaits = 0;
    Device.longestWait = 0;
    Device.opensTried = 0;
    Device.reports = 0;
    Device.opsLog[0] = '\0';
    Device.heardLength = 0;
    deviceLoopBegin(SimulatedDevice);
    Device.reopens = 0;
    Device.opsLog[0] = '\0';
}

// The device the loop opened, moved by the test.
void beginDeviceByHand(PositionCount count, uint32_t prebufferBytes) {
    beginDevice(count, prebufferBytes);
    Device.stepsByHand = true;
}

void markRing() {
    for (int16_t& v : StreamRing) v = Untouched;
}

int16_t ringFrame(int q, int i) { return StreamRing[2 * (QuarterFrames * q + i)]; }

// Heard frames [from, to) are silence, then the marked samples first..last
// without a gap, then silence. Returns where the first of them was heard.
int expectSoundHeard(int from, int to, int first, int last) {
    int at = from;
    while (at < to && Device.heard[at] == 0) ++at;
    EXPECT_LT(at, to) << "no sound heard";
    int n = first;
    for (; n <= last && at < to; ++n, ++at) {
        if (Device.heard[at] != markedValue(n)) {
            ADD_FAILURE() << "heard frame " << at << " is " << Device.heard[at] << ", not sample " << n;
            return -1;
        }
    }
    EXPECT_GT(n, last) << "the sound was cut off: the last heard was sample " << n - 1 << " of " << last;
    const int start = at - (n - first);
    for (; at < to; ++at) {
        if (Device.heard[at] != 0) {
            ADD_FAILURE() << "heard frame " << at << " after the sound is not silence";
            break;
        }
    }
    return start;
}

struct StepPattern {
    const char* name;
    uint32_t prebufferBytes;
    int stepCount;
    uint32_t steps[12];  // bytes the device moves between two polls, in turn
};

void PrintTo(const StepPattern& p, std::ostream* os) { *os << p.name; }

class WholePlayback : public ::testing::TestWithParam<StepPattern> {};

TEST_P(WholePlayback, HeardExactlyFromTheSecondSampleToTheLastThenSilence) {
    const StepPattern& pattern = GetParam();
    beginDeviceByHand(PositionCount::Wraps, pattern.prebufferBytes);
    int step = 0;
    auto nextStep = [&] { return pattern.steps[step++ % pattern.stepCount]; };
    while (Device.played < 50000) stepAndPoll(nextStep());

    const uint64_t startedAt = Device.played;
    const int heardAtStart = Device.heardLength;
    startPlayback();
    while (Device.played < startedAt + 2 * BytesPerSecond) stepAndPoll(nextStep());

    const int first = expectSoundHeard(heardAtStart, Device.heardLength, 1, SampleCount - 1);
    const uint64_t latencyBytes = static_cast<uint64_t>(first - heardAtStart) * 4;
    EXPECT_GT(latencyBytes, 3u * QuarterBytes);
    EXPECT_LE(latencyBytes, 4u * QuarterBytes);
    EXPECT_EQ(Device.restarts, 0);
    EXPECT_EQ(StreamFeeder.bytesPlayed, Device.played);
}

// Every step is at most two quarters: the feeder keeps at least that much
// refilled ahead of the device.
INSTANTIATE_TEST_SUITE_P(
    Steps, WholePlayback,
    ::testing::Values(StepPattern{"WineTenMillisecondSteps", WinePrebufferBytes, 1, {WineStepBytes}},
                      StepPattern{"UnevenAndCoarse", 0, 10, {1764, 8004, 3528, 16000, 4, 12000, 10584, 7996, 1764, 2000}},
                      StepPattern{"OneQuarterAtATime", 0, 1, {QuarterBytes}},
                      StepPattern{"TwoQuartersAtATime", WinePrebufferBytes, 1, {2 * QuarterBytes}},
                      StepPattern{"SingleFramesAndSmallSteps", 0, 3, {4, 400, 44}}),
    [](const ::testing::TestParamInfo<StepPattern>& info) { return info.param.name; });

TEST(StreamFeeder, JumpOfMoreThanThreeQuartersRefillsTheThreeTheDeviceIsNotIn) {
    beginDeviceByHand(PositionCount::Wraps, 0);
    markRing();
    startPlayback();
    Device.played = 5 * QuarterBytes + 100;  // now in quarter 1, five boundaries on
    EXPECT_EQ(feederPoll(reading(), Device.nowMs), FeederAction::Refilled);
    for (int i = 0; i < QuarterFrames; ++i) {
        ASSERT_EQ(ringFrame(2, i), markedValue(1 + i)) << "frame " << i;
        ASSERT_EQ(ringFrame(3, i), markedValue(1 + QuarterFrames + i)) << "frame " << i;
        ASSERT_EQ(ringFrame(0, i), markedValue(1 + 2 * QuarterFrames + i)) << "frame " << i;
        ASSERT_EQ(ringFrame(1, i), Untouched) << "the quarter under the device was rewritten, frame " << i;
    }
    EXPECT_EQ(StreamFeeder.boundariesFilled, 5u);
}

TEST(StreamFeeder, BeginRefillsTheRingInOrderAndNextRefillsQuarterZeroAtItsEnd) {
    resetStream();
    fillMarkedSound();
    PlaybackState.place = PlaybackPlace{true, 5000};  // a sound in the middle of playing
    feederBegin(0, StreamBegin::Retry);
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i < QuarterFrames; ++i) {
            ASSERT_EQ(ringFrame(q, i), markedValue(5001 + QuarterFrames * q + i)) << "quarter " << q << " frame " << i;
        }
    }
    markRing();
    EXPECT_EQ(feederPoll(QuarterBytes - 4, 1), FeederAction::Waited);
    for (int16_t v : StreamRing) ASSERT_EQ(v, Untouched);
    EXPECT_EQ(feederPoll(QuarterBytes, 2), FeederAction::Refilled);
    EXPECT_EQ(ringFrame(0, 0), markedValue(5001 + RingFrames));
    EXPECT_EQ(ringFrame(0, QuarterFrames - 1), markedValue(5000 + RingFrames + QuarterFrames));
    for (int q = 1; q < 4; ++q) EXPECT_EQ(ringFrame(q, 0), Untouched) << "quarter " << q;
}

TEST(StreamFeeder, SoundPlaysOnUnbrokenAcrossTheWrapOfThe32BitPosition) {
    beginDeviceByHand(PositionCount::Wraps, 0);
    // Silence all the way, so the device may move in leaps; each poll refills three quarters.
    skip(Pow2_31);
    pass();
    skip(Pow2_31 - 100000);
    pass();
    for (int i = 0; i < 10; ++i) stepAndPoll(WineStepBytes);

    const int heardAtStart = Device.heardLength;
    startPlayback();
    while (Device.played < Pow2_32 + BytesPerSecond) stepAndPoll(WineStepBytes);

    expectSoundHeard(heardAtStart, Device.heardLength, 1, SampleCount - 1);
    EXPECT_EQ(reading(), Device.played - Pow2_32);  // the device's count wrapped during the sound
    EXPECT_EQ(StreamFeeder.bytesPlayed, Device.played);
    EXPECT_EQ(Device.restarts, 0);
}

struct ReadingCase {
    uint32_t reading;
    uint64_t bytesPlayed;  // the feeder's count after the reading
};

TEST(StreamFeeder, CountsBytesPlayedPastEachWrapOfTheReading) {
    const ReadingCase readings[] = {
        {0x7FFFFFF0u, 0x7FFFFFF0ull},         {0xFFFFFFF0u, 0xFFFFFFF0ull},
        {0x00000010u, Pow2_32 + 0x10},        {0x00001000u, Pow2_32 + 0x1000},
        {0x80001000u, Pow2_32 + 0x80001000u}, {0xFFFFF000u, Pow2_32 + 0xFFFFF000u},
        {0x00000000u, 2 * Pow2_32},           {0x7FFFFFFCu, 2 * Pow2_32 + 0x7FFFFFFCu},
        {0xC0000000u, 2 * Pow2_32 + 0xC0000000u}, {0x00000004u, 3 * Pow2_32 + 4},
    };
    resetStream();
    feederBegin(0, StreamBegin::Retry);
    uint32_t now = 0;
    for (const ReadingCase& r : readings) {
        feederPoll(r.reading, ++now);
        EXPECT_EQ(StreamFeeder.bytesPlayed, r.bytesPlayed) << "after reading " << std::hex << r.reading;
        EXPECT_EQ(StreamFeeder.boundariesFilled, r.bytesPlayed / QuarterBytes);
    }
}

TEST(StreamFeeder, PositionStuckAt0xFFFFFFFFRestartsTheStreamOnceAndTheSoundGoesOn) {
    beginDeviceByHand(PositionCount::Saturates, WinePrebufferBytes);
    skip(Pow2_31 - 60000);
    pass();
    for (int i = 0; i < 10; ++i) stepAndPoll(WineStepBytes);

    const int heardAtStart = Device.heardLength;
    const uint32_t restartsBefore = StreamFeeder.restarts;
    startPlayback();
    for (int i = 0; i < 400; ++i) stepAndPoll(WineStepBytes);  // 4 s of 10 ms steps

    ASSERT_EQ(Device.restarts, 1);
    EXPECT_EQ(StreamFeeder.restarts, restartsBefore + 1);
    const int32_t m = Device.cursorAtRestart;
    ASSERT_GT(m, 0) << "the restart came before the sound";
    ASSERT_LT(m, SampleCount - 1) << "the restart came after the sound";

    // Up to the stall every sample sent is heard in order; the device then
    // loops what the ring holds until the restart, after which the sound
    // goes on from the sample after the last one sent.
    int at = heardAtStart;
    while (at < Device.heardAtRestart && Device.heard[at] == 0) ++at;
    for (int n = 1; n <= m; ++n, ++at) {
        ASSERT_EQ(Device.heard[at], markedValue(n)) << "heard frame " << at << " before the stall";
    }
    ASSERT_LE(at, Device.heardAtRestart);
    const int resumedAt = Device.heardAtRestart;
    for (int n = m + 1; n < SampleCount; ++n) {
        ASSERT_EQ(Device.heard[resumedAt + n - m - 1], markedValue(n)) << "sample " << n << " after the restart";
    }
    for (int f = resumedAt + SampleCount - 1 - m; f < Device.heardLength; ++f) {
        ASSERT_EQ(Device.heard[f], 0) << "heard frame " << f << " after the sound";
    }
    EXPECT_FALSE(PlaybackState.place.playing);
}

struct StuckCase {
    const char* name;
    uint32_t movedAtMs;
    uint32_t unchangedMs;
    FeederAction action;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

// What the position stood still after: a move, or a wake after a long rest.
enum class StoodAfter { AMove, AWake };

class StuckPosition : public ::testing::TestWithParam<std::tuple<StuckCase, StoodAfter>> {};

// A device that rested a minute is timed from its wake, never from its rest.
TEST_P(StuckPosition, RestartsOnlyAfterMoreThanHalfASecondUnmoved) {
    const StuckCase& c = std::get<0>(GetParam());
    const uint32_t movedAt = std::get<1>(GetParam()) == StoodAfter::AMove ? c.movedAtMs : c.movedAtMs - 60000;
    resetStream();
    feederBegin(movedAt - 10, StreamBegin::First);
    ASSERT_EQ(feederPoll(WineStepBytes, movedAt), FeederAction::Waited);
    if (std::get<1>(GetParam()) == StoodAfter::AWake) feederWake(c.movedAtMs);
    EXPECT_EQ(feederPoll(WineStepBytes, c.movedAtMs + c.unchangedMs), c.action);
    EXPECT_EQ(StreamFeeder.bytesPlayed, WineStepBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Times, StuckPosition,
    ::testing::Combine(::testing::Values(StuckCase{"Immediately", 1000, 0, FeederAction::Waited},
                      StuckCase{"JustUnderHalfASecond", 1000, 499, FeederAction::Waited},
                      StuckCase{"HalfASecond", 1000, 500, FeederAction::Waited},
                      StuckCase{"JustOverHalfASecond", 1000, 501, FeederAction::RestartStream},
                      StuckCase{"LongStuck", 1000, 60000, FeederAction::RestartStream},
                      StuckCase{"HalfASecondAcrossTheTickWrap", 0xFFFFFF00u, 500, FeederAction::Waited},
                      StuckCase{"OverHalfASecondAcrossTheTickWrap", 0xFFFFFF00u, 501, FeederAction::RestartStream}),
                       ::testing::Values(StoodAfter::AMove, StoodAfter::AWake)),
    [](const ::testing::TestParamInfo<std::tuple<StuckCase, StoodAfter>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == StoodAfter::AMove ? "AfterAMove" : "AfterAWake");
    });

// The first polls after a start or a restart may still read 0: the time
// unmoved counts from the begin time, wherever the tick counter stands.
TEST(StreamFeeder, PositionThatNeverMovesAfterABeginRestartsOnlyPastHalfASecondFromIt) {
    const uint32_t beginTimes[] = {1, 1000, 123456789, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFF00u, 0xFFFFFFFFu};
    for (uint32_t begin : beginTimes) {
        resetStream();
        // The start of a newly opened device, then the restart it leads to,
        // after which the device is opened anew, as soon.
        for (int start = 0; start < 2; ++start) {
            const uint32_t wait = StuckPositionMs;
            feederBegin(begin, start == 0 ? StreamBegin::First : StreamBegin::Retry);
            for (uint32_t t = 0; t <= wait; ++t) {
                ASSERT_EQ(feederPoll(0, begin + t), FeederAction::Waited)
                    << "begun at " << begin << ", polled " << t << " ms later, start " << start;
            }
            ASSERT_EQ(feederPoll(0, begin + wait + 1), start == 0 ? FeederAction::RestartStream : FeederAction::ReopenDevice)
                << "begun at " << begin << ", start " << start;
            begin += wait + 1;
        }
    }
}

TEST(StreamFeeder, PollsOfAnUnmovingPositionAskForARestartFromTheFirstPastHalfASecond) {
    resetStream();
    feederBegin(0, StreamBegin::First);
    ASSERT_EQ(feederPoll(WinePrebufferBytes, 0), FeederAction::Refilled);
    for (uint32_t t = 1; t <= StuckPositionMs; ++t) {
        ASSERT_EQ(feederPoll(WinePrebufferBytes, t), FeederAction::Waited) << "at " << t << " ms";
    }
    EXPECT_EQ(feederPoll(WinePrebufferBytes, StuckPositionMs + 1), FeederAction::RestartStream);
}

TEST(StreamFeeder, SaturatedReadingIsNoMoveAndIsNotCounted) {
    resetStream();
    feederBegin(0, StreamBegin::First);
    ASSERT_EQ(feederPoll(Pow2_31 - 4, 10), FeederAction::Refilled);
    const uint64_t boundaries = StreamFeeder.boundariesFilled;
    EXPECT_EQ(feederPoll(0xFFFFFFFFu, 20), FeederAction::Waited);
    EXPECT_EQ(StreamFeeder.bytesPlayed, Pow2_31 - 4);
    EXPECT_EQ(StreamFeeder.boundariesFilled, boundaries);
    EXPECT_EQ(feederPoll(0xFFFFFFFFu, 10 + StuckPositionMs + 1), FeederAction::RestartStream);
}

TEST(StreamFeeder, FeederThatWasNotScheduledForLongCarriesOnWhenThePositionMoved) {
    beginDeviceByHand(PositionCount::Wraps, WinePrebufferBytes);
    startPlayback();
    stepAndPoll(WineStepBytes);
    take(2 * QuarterBytes);
    Device.nowMs += 700;  // far longer than the ring lasts
    EXPECT_EQ(feederPoll(reading(), Device.nowMs), FeederAction::Refilled);
    for (int i = 0; i < 20; ++i) stepAndPoll(WineStepBytes);
    EXPECT_EQ(Device.restarts, 0);
    EXPECT_EQ(StreamFeeder.boundariesFilled, Device.played / QuarterBytes);
}


// A device whose position never moves (one that refused the ring, or gives
// no position at all): a restart, then reopens, each try after the first
// reopen that does not get it moving doubling the wait for the next, up to
// a few seconds; once it moves, half a second again.
TEST(StreamFeeder, RestartsThatLeaveThePositionStandingComeEverLessOften) {
    resetStream();
    feederBegin(0, StreamBegin::First);
    const uint32_t expectedGaps[] = {501, 501, 1001, 2001, 4001, 8001, 8001};
    uint32_t last = 0;
    int restart = 0;
    for (uint32_t t = 1; restart < 7 && t < 60000; ++t) {
        const FeederAction action = t % 2 ? feederPoll(0, t) : feederPollWithoutPosition(t);
        if (action != FeederAction::RestartStream && action != FeederAction::ReopenDevice) continue;
        EXPECT_EQ(action, restart == 0 ? FeederAction::RestartStream : FeederAction::ReopenDevice)
            << "try " << restart + 1;
        EXPECT_EQ(t - last, expectedGaps[restart]) << "try " << restart + 1;
        last = t;
        ++restart;
        feederBegin(t, StreamBegin::Retry);
    }
    ASSERT_EQ(restart, 7);
    EXPECT_EQ(StreamFeeder.restartsUnmoved, 7u);

    // The first reading after a begin is no sign of play; the next move is.
    ASSERT_EQ(feederPoll(WineStepBytes, last + 10), FeederAction::Waited);
    EXPECT_EQ(StreamFeeder.restartsUnmoved, 7u);
    ASSERT_EQ(feederPoll(2 * WineStepBytes, last + 20), FeederAction::Waited);
    EXPECT_EQ(StreamFeeder.restartsUnmoved, 0u);
    EXPECT_EQ(feederPoll(2 * WineStepBytes, last + 20 + StuckPositionMs), FeederAction::Waited);
    EXPECT_EQ(feederPoll(2 * WineStepBytes, last + 20 + StuckPositionMs + 1), FeederAction::RestartStream);
}

TEST(StreamFeeder, NewlyOpenedDeviceStartsWithTheShortWait) {
    resetStream();
    feederBegin(0, StreamBegin::First);
    for (uint32_t t = 0; StreamFeeder.restartsUnmoved < 3; t += 100) {
        if (feederPollWithoutPosition(t) != FeederAction::Waited) feederBegin(t, StreamBegin::Retry);
    }
    feederBegin(100000, StreamBegin::First);
    EXPECT_EQ(feederPollWithoutPosition(100000 + StuckPositionMs), FeederAction::Waited);
    EXPECT_EQ(feederPollWithoutPosition(100000 + StuckPositionMs + 1), FeederAction::RestartStream);
}

TEST(StreamFeeder, PollWithoutPositionIsNoMoveAndCountsNothing) {
    resetStream();
    feederBegin(0, StreamBegin::First);
    ASSERT_EQ(feederPoll(WinePrebufferBytes, 10), FeederAction::Refilled);
    const uint64_t boundaries = StreamFeeder.boundariesFilled;
    EXPECT_EQ(feederPollWithoutPosition(10 + StuckPositionMs), FeederAction::Waited);
    EXPECT_EQ(StreamFeeder.bytesPlayed, WinePrebufferBytes);
    EXPECT_EQ(StreamFeeder.boundariesFilled, boundaries);
    // A position again, where it was: still no move.
    EXPECT_EQ(feederPoll(WinePrebufferBytes, 10 + StuckPositionMs + 1), FeederAction::RestartStream);
}

struct UnitCase {
    const char* name;
    PositionUnit unit;
    uint32_t value;
    bool known;
    uint32_t bytes;
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class PositionUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(PositionUnits, BecomeTheStreamsBytePosition) {
    const UnitCase& c = GetParam();
    uint32_t bytes = 0xDEADBEEFu;
    ASSERT_EQ(bytePosition(c.unit, c.value, bytes), c.known);
    if (c.known) {
        EXPECT_EQ(bytes, c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Units, PositionUnits,
    ::testing::Values(UnitCase{"Bytes", PositionUnit::Bytes, 123457, true, 123457},
                      UnitCase{"Samples", PositionUnit::Samples, 44100, true, BytesPerSecond},
                      // (2^30 + 3) frames are 2^32 + 12 bytes: wrapped as the byte count would be.
                      UnitCase{"SamplesPastTheByteWrap", PositionUnit::Samples, 0x40000003u, true, 12},
                      UnitCase{"Milliseconds", PositionUnit::Milliseconds, 1000, true, BytesPerSecond},
                      UnitCase{"OneQuarterInMilliseconds", PositionUnit::Milliseconds, 46, true, 8114},
                      // 3,600,000 x 176,400 is far beyond 32 bits; the bytes are not.
                      UnitCase{"AnHourInMilliseconds", PositionUnit::Milliseconds, 3600000, true, 635040000},
                      UnitCase{"OtherUnits", PositionUnit::Other, 5, false, 0}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return info.param.name; });

// A driver that answers in samples instead of bytes: the sound is heard as
// from one that counts bytes.
TEST(StreamFeeder, DeviceCountingSamplesPlaysTheWholeSound) {
    beginDeviceByHand(PositionCount::Wraps, WinePrebufferBytes);
    const int heardAtStart = Device.heardLength;
    startPlayback();
    for (int i = 0; i < 200; ++i) {
        take(WineStepBytes);
        Device.nowMs += 10;
        uint32_t bytes = 0;
        ASSERT_TRUE(bytePosition(PositionUnit::Samples, static_cast<uint32_t>(Device.played / 4), bytes));
        ASSERT_NE(feederPoll(bytes, Device.nowMs), FeederAction::RestartStream);
    }
    expectSoundHeard(heardAtStart, Device.heardLength, 1, SampleCount - 1);
    EXPECT_EQ(StreamFeeder.bytesPlayed, Device.played);
}

struct TryCase {
    const char* name;
    uint32_t tries;  // tries since the position last moved
    FeederAction action;
    uint32_t waitMs;
};

void PrintTo(const TryCase& c, std::ostream* os) { *os << c.name; }

class StuckTries : public ::testing::TestWithParam<TryCase> {};

// Decided, and carried out by a poll, as the table says.
TEST_P(StuckTries, RestartFirstThenReopenOnAGrowingWait) {
    const TryCase& c = GetParam();
    EXPECT_EQ(stuckAction(c.tries), c.action);
    EXPECT_EQ(stuckWaitMs(c.tries), c.waitMs);
    resetStream();
    feederBegin(1000, StreamBegin::First);
    StreamFeeder.restartsUnmoved = c.tries;
    EXPECT_EQ(feederPollWithoutPosition(1000 + c.waitMs), FeederAction::Waited);
    EXPECT_EQ(feederPollWithoutPosition(1000 + c.waitMs + 1), c.action);
}

INSTANTIATE_TEST_SUITE_P(
    Tries, StuckTries,
    ::testing::Values(TryCase{"StoppedNewlyRestartsTheStream", 0, FeederAction::RestartStream, 500},
                      TryCase{"RestartLeftItStandingReopensAsSoon", 1, FeederAction::ReopenDevice, 500},
                      TryCase{"SecondReopenWaitsASecond", 2, FeederAction::ReopenDevice, 1000},
                      TryCase{"ThirdReopenWaitsTwo", 3, FeederAction::ReopenDevice, 2000},
                      TryCase{"FourthReopenWaitsFour", 4, FeederAction::ReopenDevice, 4000},
                      TryCase{"FifthReopenWaitsTheLongest", 5, FeederAction::ReopenDevice, LongestStuckWaitMs},
                      TryCase{"LaterReopensWaitNoLonger", 6, FeederAction::ReopenDevice, LongestStuckWaitMs},
                      TryCase{"AnHourOfTries", 1000, FeederAction::ReopenDevice, LongestStuckWaitMs},
                      TryCase{"CountAtItsLargest", 0xFFFFFFFFu, FeederAction::ReopenDevice, LongestStuckWaitMs}),
    [](const ::testing::TestParamInfo<TryCase>& info) { return info.param.name; });

// Readings in turn, and the bytes played the feeder counts after each.
struct StepBackCase {
    const char* name;
    int count;
    ReadingCase readings[8];
};

void PrintTo(const StepBackCase& c, std::ostream* os) { *os << c.name; }

class ReadingsThatStepBack : public ::testing::TestWithParam<StepBackCase> {};

TEST_P(ReadingsThatStepBack, AreNoMoveAndTheCountGoesOnFromTheHighest) {
    const StepBackCase& c = GetParam();
    resetStream();
    feederBegin(0, StreamBegin::First);
    for (int i = 0; i < c.count; ++i) {
        const ReadingCase& r = c.readings[i];
        feederPoll(r.reading, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(StreamFeeder.bytesPlayed, r.bytesPlayed) << "after reading " << i << ", " << std::hex << r.reading;
        EXPECT_EQ(StreamFeeder.boundariesFilled, r.bytesPlayed / QuarterBytes) << "after reading " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ReadingsThatStepBack,
    ::testing::Values(
        StepBackCase{"OneStepBack", 4, {{WinePrebufferBytes, WinePrebufferBytes},
                                        {WinePrebufferBytes - 4, WinePrebufferBytes},
                                        {WinePrebufferBytes + WineStepBytes, WinePrebufferBytes + WineStepBytes},
                                        {3 * QuarterBytes, 3 * QuarterBytes}}},
        StepBackCase{"RepeatedStepsBack", 6, {{QuarterBytes + 8, QuarterBytes + 8},
                                              {QuarterBytes + 4, QuarterBytes + 8},
                                              {QuarterBytes, QuarterBytes + 8},
                                              {QuarterBytes - 4, QuarterBytes + 8},
                                              {QuarterBytes + 8, QuarterBytes + 8},
                                              {2 * QuarterBytes + 12, 2 * QuarterBytes + 12}}},
        StepBackCase{"StepBackAcrossTheWrap", 5, {{0x7FFFFFF0u, 0x7FFFFFF0ull},
                                                  {0xFFFFFFF0u, 0xFFFFFFF0ull},
                                                  {0x00000004u, Pow2_32 + 4},
                                                  {0xFFFFFFF8u, Pow2_32 + 4},
                                                  {0x00000010u, Pow2_32 + 0x10}}},
        StepBackCase{"TrueWrapStillCounts", 4, {{0x7FFFFFF0u, 0x7FFFFFF0ull},
                                                {0xFFFFFFF0u, 0xFFFFFFF0ull},
                                                {0x00000010u, Pow2_32 + 0x10},
                                                {0x00001000u, Pow2_32 + 0x1000}}},
        // Wine's stuck count 0xFFFFFFFF a few bytes on from a reading just
        // under the top of the count: within the longest move, so no step
        // back, and only its being no frame's position says it is no move.
        StepBackCase{"SaturatedJustAboveTheLastReading", 5, {{0x7FFFFFF0u, 0x7FFFFFF0ull},
                                                             {0xFFFFFFF0u, 0xFFFFFFF0ull},
                                                             {0xFFFFFFFFu, 0xFFFFFFF0ull},
                                                             {0xFFFFFFFFu, 0xFFFFFFF0ull},
                                                             {0x00000010u, Pow2_32 + 0x10}}}),
    [](const ::testing::TestParamInfo<StepBackCase>& info) { return info.param.name; });

// A driver whose every third reading falls a frame short, polled every
// millisecond: the refills keep their lead on the device, and the sound is
// heard whole from the fourth quarter boundary on.
TEST(StreamFeeder, JitteringPositionKeepsTheLeadAndTheSoundWhole) {
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    runFor(300);
    const int heardAtStart = Device.heardLength;
    startPlayback();
    for (uint32_t t = 0; t < 2000; ++t) {
        Device.readBack = t % 3 == 1 ? 4 : 0;
        tick();
    }
    Device.readBack = 0;
    pass();
    const int first = expectSoundHeard(heardAtStart, Device.heardLength, 1, SampleCount - 1);
    const uint64_t latencyBytes = static_cast<uint64_t>(first - heardAtStart) * 4;
    EXPECT_GT(latencyBytes, 3u * QuarterBytes);
    EXPECT_LE(latencyBytes, 4u * QuarterBytes);
    EXPECT_EQ(StreamFeeder.bytesPlayed, Device.played);
    EXPECT_EQ(Device.restarts, 0);
}

struct LossCase {
    const char* name;
    uint32_t goneForMs;   // from the device's last step (or its rest) until a reopen can find one
    uint32_t pressAtMs;   // Play, counted from the same moment
    int reopens;          // reopens the feeder tries, the last finding the device
    int reopensRested;    // the same for a device lost while it rested: Play wakes it, and the tries begin then
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

// When the device went: as it played the ring, or while it rested.
enum class LostWhile { Playing, Resting };

class DeviceGone : public ::testing::TestWithParam<std::tuple<LossCase, LostWhile>> {};

// Runs until the loop has rested the device.
void runUntilResting() {
    const uint32_t since = Device.nowMs;
    while (!DeviceLoop.resting) {
        ASSERT_LT(Device.nowMs - since, 60000u) << "the device never rested";
        tick();
    }
}

// The device stops as a sound server's does when it ends: its count stands,
// through a restart too, and only a reopen plays again. A Play pressed
// while it is gone, or after it is back, is heard whole from its first
// sample once the reopen finds the device.
TEST_P(DeviceGone, PlayIsHeardWholeFromTheReopenThatFindsIt) {
    const LossCase& c = std::get<0>(GetParam());
    const bool rested = std::get<1>(GetParam()) == LostWhile::Resting;
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    if (rested) {
        runUntilResting();
    } else {
        runFor(1000 - Device.nowMs % 10);  // ends on a step of the device
    }
    const uint32_t lostAt = Device.nowMs;
    const int heardAtLoss = Device.heardLength;
    Device.gone = true;
    Device.serverBackMs = lostAt + c.goneForMs;
    const uint32_t triesBefore = StreamFeeder.restarts;
    const uint32_t reopensBefore = StreamFeeder.reopens;
    runFor(c.pressAtMs);
    const int heardAtPress = Device.heardLength;
    const bool pressedWhileGone = Device.gone;
    startPlayback();
    while (Device.gone) {
        ASSERT_LT(Device.nowMs - lostAt, 60000u) << "the device was never reopened";
        tick();
    }
    runFor(1500);

    const int reopens = rested ? c.reopensRested : c.reopens;
    EXPECT_EQ(Device.restarts, 1);
    EXPECT_EQ(Device.reopens, reopens);
    EXPECT_EQ(StreamFeeder.reopens - reopensBefore, static_cast<uint32_t>(reopens));
    EXPECT_EQ(StreamFeeder.restarts - triesBefore, static_cast<uint32_t>(reopens + 1));
    const int first = expectSoundHeard(heardAtLoss, Device.heardLength, 1, SampleCount - 1);
    if (pressedWhileGone) {
        EXPECT_EQ(first, Device.heardAtReopen) << "the sound did not begin with the reopened device's ring";
    } else {
        const uint64_t latencyBytes = static_cast<uint64_t>(first - heardAtPress) * 4;
        EXPECT_GT(latencyBytes, 3u * QuarterBytes);
        EXPECT_LE(latencyBytes, 4u * QuarterBytes);
    }
    EXPECT_FALSE(PlaybackState.place.playing);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, DeviceGone,
    // Rested, the tries begin at the Play: a restart 501 ms after it, a reopen
    // 501 ms after that, then 1, 2 and 4 s apart (PressedWhileNoDeviceOpens:
    // at 2503 and 3504 ms none, at 5505 ms the device).
    ::testing::Combine(::testing::Values(LossCase{"BackBeforeTheRestartPressedBeforeIt", 200, 300, 1, 1},
                                         LossCase{"BackBeforeTheRestartPressedAfterIt", 200, 800, 1, 1},
                                         LossCase{"PressedWhileNoDeviceOpens", 5000, 1500, 4, 3},
                                         LossCase{"BackBetweenTwoTriesPressedThen", 2500, 3000, 3, 1},
                                         LossCase{"PressedAfterTheReopen", 200, 2500, 1, 1}),
                       ::testing::Values(LostWhile::Playing, LostWhile::Resting)),
    [](const ::testing::TestParamInfo<std::tuple<LossCase, LostWhile>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == LostWhile::Playing ? "WhilePlaying" : "WhileResting");
    });

// Next! stops the sound while the device is gone: the device that comes
// back plays silence, although the fills for the gone one were taken back.
TEST(StreamFeeder, StopWhileTheDeviceIsGoneHoldsWhenItComesBack) {
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    runFor(1000 - Device.nowMs % 10);
    startPlayback();
    runFor(200);
    const int heardAtLoss = Device.heardLength;
    Device.gone = true;
    Device.serverBackMs = Device.nowMs + 300;
    runFor(800);  // the restart has filled the gone device's ring from the sound
    ASSERT_EQ(Device.restarts, 1);
    stopPlayback();
    while (Device.gone) {
        ASSERT_LT(Device.reopens, 10) << "the device was never reopened";
        tick();
    }
    runFor(500);
    EXPECT_EQ(Device.reopens, 1);
    for (int f = heardAtLoss; f < Device.heardLength; ++f) {
        ASSERT_EQ(Device.heard[f], 0) << "heard frame " << f << " after the stop";
    }
    EXPECT_FALSE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 0);
}

// What each action does to the device, in turn, and the line it reports.
struct ActionCase {
    const char* name;
    uint32_t goneForMs;  // from a loss at a step of the device until an open finds one
    uint32_t runMs;      // from the loss
    const char* ops;     // what the loop did to the device meanwhile
    const char* did;     // what its last line says it did
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class DeviceActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(DeviceActions, TouchTheDeviceInTheirOwnOrderAndSaySo) {
    const ActionCase& c = GetParam();
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    runFor(1000 - Device.nowMs % 10);
    ASSERT_EQ(Device.reports, 0) << "a device that plays was reported: " << Device.lastLine;
    const uint32_t standing = reading();
    Device.gone = true;
    Device.serverBackMs = Device.nowMs + c.goneForMs;
    Device.opsLog[0] = '\0';
    uint32_t reportedAt = 0;
    for (const uint32_t end = Device.nowMs + c.runMs; Device.nowMs != end;) {
        const int reports = Device.reports;
        const uint32_t at = Device.nowMs;
        tick();
        if (Device.reports != reports) reportedAt = at;
    }
    EXPECT_STREQ(Device.opsLog, c.ops);
    // The tick of the try, and where the stream stood before it stopped.
    char line[128];
    std::snprintf(line, sizeof line, "Zinnetar sound: %s at tick %lu ms, position %lu bytes\n", c.did,
                  static_cast<unsigned long>(reportedAt), static_cast<unsigned long>(standing));
    EXPECT_STREQ(Device.lastLine, line);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, DeviceActions,
    ::testing::Values(
        ActionCase{"RestartTakesTheRingBackAndHandsItOverAgain", Never, 600, "stopRing startRing ", "restarted the stream"},
        ActionCase{"ReopenClosesAndOpensTheDefaultDevice", 700, 1100, "stopRing startRing stopRing close open startRing ",
                   "reopened the device"},
        ActionCase{"ReopenThatFindsNoneHoldsNone", Never, 1100, "stopRing startRing stopRing close open ",
                   "found no device"},
        ActionCase{"WithoutADeviceOnlyOpensAreTried", Never, 2100, "stopRing startRing stopRing close open open ",
                   "found no device"}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return info.param.name; });

struct RestCase {
    const char* name;
    uint32_t restForMs;  // Play this long after the device rested
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class DeviceRest : public ::testing::TestWithParam<RestCase> {};

// Some seconds after a sound played out the device rests, the feeder no
// longer reads it, and nothing takes the still position for a stuck one;
// Play wakes it, and the sound is heard whole from its first sample, two
// to three quarters after the press, a quarter sooner than from a device
// that never rested (three to four).
TEST_P(DeviceRest, RestsAfterTheSoundAndPlayWakesItWithTheSoundWhole) {
    const RestCase& c = GetParam();
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    runFor(300);
    startPlayback();
    runUntilResting();
    // The ring holds only silence once the device has left the quarter of
    // the last sound it took, up to a ring (181 ms) and a step after it.
    EXPECT_GT(Device.restedAtMs - Device.lastSoundHeardMs, RestAfterSilenceMs);
    EXPECT_LT(Device.restedAtMs - Device.lastSoundHeardMs, RestAfterSilenceMs + 200);
    EXPECT_STREQ(Device.opsLog, "rest ");
    runFor(c.restForMs);
    const int heardAtPress = Device.heardLength;
    startPlayback();
    runFor(1500);

    EXPECT_STREQ(Device.opsLog, "rest wake ");
    EXPECT_EQ(Device.readsWhilePaused, 0) << "the feeder polled a resting device";
    EXPECT_EQ(Device.reports, 0) << Device.lastLine;
    EXPECT_EQ(Device.restarts, 0);
    const int first = expectSoundHeard(heardAtPress, Device.heardLength, 1, SampleCount - 1);
    const uint64_t latencyBytes = static_cast<uint64_t>(first - heardAtPress) * 4;
    EXPECT_GT(latencyBytes, 2u * QuarterBytes);
    EXPECT_LE(latencyBytes, 3u * QuarterBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rests, DeviceRest,
    ::testing::Values(RestCase{"PlayAsItRests", 0}, RestCase{"PlayJustAfter", 1}, RestCase{"PlayAfterTwoSeconds", 2000},
                      RestCase{"PlayAfterAMinute", 60000}),
    [](const ::testing::TestParamInfo<RestCase>& info) { return info.param.name; });

// Play pressed again within the wait after each sound, then Next! in the
// middle of one: the device rests only once the ring has held silence
// alone for the whole wait, counted from the stop.
TEST(DeviceRest, NoRestWhileSoundIsComingOrPlaying) {
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    for (int press = 0; press < 10; ++press) {
        startPlayback();
        runFor(RestAfterSilenceMs - 100);
        ASSERT_FALSE(DeviceLoop.resting) << "rested during press " << press;
    }
    startPlayback();
    runFor(500);
    stopPlayback();
    runFor(RestAfterSilenceMs);
    EXPECT_FALSE(DeviceLoop.resting) << "rested less than the wait after the stop";
    runFor(300);
    EXPECT_TRUE(DeviceLoop.resting);
}

struct AbsentCase {
    const char* name;
    uint32_t appearsAtMs;  // from the start
    uint32_t pressAtMs;    // Play, from the start
    int opens;             // tries at a device, the last finding it
};

void PrintTo(const AbsentCase& c, std::ostream* os) { *os << c.name; }

class NoDeviceAtStart : public ::testing::TestWithParam<AbsentCase> {};

// No device at the start is looked for as one that went away: on the same
// growing wait, without a poll in between, and the first Play after it
// came is heard whole.
TEST_P(NoDeviceAtStart, IsLookedForOnTheGrowingWaitAndPlayIsHeardOnceItCame) {
    const AbsentCase& c = GetParam();
    beginDevice(PositionCount::Wraps, WinePrebufferBytes, 1000 + c.appearsAtMs);
    const uint32_t startedAt = Device.nowMs;
    EXPECT_FALSE(DeviceLoop.deviceOpen);
    runFor(c.pressAtMs);
    const int heardAtPress = Device.heardLength;
    const bool pressedBeforeIt = !Device.open;
    const bool restingAtPress = DeviceLoop.resting;  // found long before, and silent since
    startPlayback();
    while (!Device.open) {
        ASSERT_LT(Device.nowMs - startedAt, 120000u) << "the device was never found";
        tick();
    }
    runFor(1500);

    ASSERT_EQ(Device.opensTried, c.opens + 1);
    // The first try at the start, then 501 ms later, and each wait twice the last, up to 8 s.
    const uint32_t gaps[] = {501, 1001, 2001, 4001, 8001};
    for (int i = 1; i <= c.opens; ++i) {
        EXPECT_EQ(Device.opensAt[i] - Device.opensAt[i - 1], gaps[i - 1 < 4 ? i - 1 : 4]) << "try " << i;
    }
    EXPECT_GE(Device.longestWait, 500u) << "the loop polled while it had no device";
    const int first = expectSoundHeard(heardAtPress, Device.heardLength, 1, SampleCount - 1);
    const uint64_t latencyBytes = static_cast<uint64_t>(first - heardAtPress) * 4;
    if (pressedBeforeIt) {
        EXPECT_EQ(first, Device.heardAtReopen) << "the sound did not begin with the found device's ring";
    } else if (restingAtPress) {
        EXPECT_GT(latencyBytes, 2u * QuarterBytes);
        EXPECT_LE(latencyBytes, 3u * QuarterBytes);
    } else {
        EXPECT_GT(latencyBytes, 3u * QuarterBytes);
        EXPECT_LE(latencyBytes, 4u * QuarterBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoDeviceAtStart,
    ::testing::Values(AbsentCase{"ThereByTheFirstLookPressedAfter", 300, 1000, 1},
                      AbsentCase{"ComesLaterPressedBefore", 3000, 1000, 3},
                      AbsentCase{"ComesAfterAMinutePressedAfter", 60000, 70000, 11}),
    [](const ::testing::TestParamInfo<AbsentCase>& info) { return info.param.name; });

}  // namespace
