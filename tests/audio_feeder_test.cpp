// The feeder's decisions on the device's position, apart from the device:
// which quarters to refill, the 32-bit wrap and readings that step back, a
// position that stands (restart, then reopen, with growing waits), and a
// Play pressed before, during or after the device went away.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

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
// its own position, and records every frame it took.
constexpr int HeardCapacity = 1 << 20;
struct SimulatedDeviceState {
    uint64_t played;  // bytes taken from the ring since the stream (re)started
    PositionCount count;
    uint32_t prebufferBytes;  // taken at once whenever the ring is written
    uint32_t nowMs;
    int restarts;            // restarts the feeder asked for and the device carried out
    int32_t cursorAtRestart;  // the last sample sent when the restart came
    int heardAtRestart;       // frames heard when the restart came
    uint32_t readBack;        // the next reading falls this many bytes short, as a jittering driver's may
    bool gone;                // the device went away: it takes nothing and its count stands, resets or not
    bool open;                // a device is open: false after a reopen found none
    uint32_t serverBackMs;    // from then on a reopen finds a device
    int reopens;              // reopens the feeder asked for
    int heardAtReopen;        // frames heard when a reopen last found a device
    int heardLength;
    int16_t heard[HeardCapacity];
};
SimulatedDeviceState Device;

void take(uint64_t bytes) {
    for (uint64_t b = 0; b < bytes; b += 4, Device.played += 4) {
        const int f = static_cast<int>(Device.played / 4 % RingFrames);
        ASSERT_EQ(StreamRing[2 * f], StreamRing[2 * f + 1]) << "channels differ at ring frame " << f;
        ASSERT_LT(Device.heardLength, HeardCapacity);
        Device.heard[Device.heardLength++] = StreamRing[2 * f];
    }
}

// Moves the device on without recording, over a ring that holds only silence.
void skip(uint64_t bytes) {
    for (int16_t v : StreamRing) ASSERT_EQ(v, 0) << "a skip would hide sound";
    Device.played += bytes;
}

uint32_t reading() {
    if (Device.count == PositionCount::Saturates && Device.played >= Pow2_31) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(Device.played - Device.readBack);
}

void writeRing() {
    Device.played = 0;
    feederBegin(Device.nowMs, StreamBegin::Retry);
    take(Device.prebufferBytes);
}

void poll() {
    const FeederAction action =
        Device.open ? feederPoll(reading(), Device.nowMs) : feederPollWithoutPosition(Device.nowMs);
    if (action == FeederAction::RestartStream) {
        ++Device.restarts;
        Device.cursorAtRestart = PlaybackState.place.cursor;
        Device.heardAtRestart = Device.heardLength;
        if (Device.gone) {
            feederBegin(Device.nowMs, StreamBegin::Retry);  // the ring is filled and written, and nothing plays it
        } else {
            writeRing();
        }
    } else if (action == FeederAction::ReopenDevice) {
        ++Device.reopens;
        if (Device.nowMs - Device.serverBackMs < 0x80000000u) {
            Device.gone = false;
            Device.open = true;
            Device.heardAtReopen = Device.heardLength;
            writeRing();
        } else {
            Device.open = false;
            feederDeviceMissing(Device.nowMs);
        }
    }
}

// One millisecond: a device that plays moves on in Wine's 10 ms steps, then the feeder polls.
void tick() {
    ++Device.nowMs;
    if (!Device.gone && Device.nowMs % 10 == 0) take(WineStepBytes);
    poll();
}

void runFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; ++t) tick();
}

// The device takes step bytes in the time that takes at 44100 Hz, then the feeder polls.
void stepAndPoll(uint32_t step) {
    take(step);
    Device.nowMs += (step * 1000u + BytesPerSecond - 1) / BytesPerSecond;
    poll();
}

void beginDevice(PositionCount count, uint32_t prebufferBytes) {
    resetStream();
    fillMarkedSound();
    Device.count = count;
    Device.prebufferBytes = prebufferBytes;
    Device.nowMs = 1000;
    Device.restarts = 0;
    Device.readBack = 0;
    Device.gone = false;
    Device.open = true;
    Device.reopens = 0;
    Device.heardLength = 0;
    feederBegin(Device.nowMs, StreamBegin::First);
    writeRing();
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
    beginDevice(PositionCount::Wraps, pattern.prebufferBytes);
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
    beginDevice(PositionCount::Wraps, 0);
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
    beginDevice(PositionCount::Wraps, 0);
    // Silence all the way, so the device may move in leaps; each poll refills three quarters.
    skip(Pow2_31);
    poll();
    skip(Pow2_31 - 100000);
    poll();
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
    beginDevice(PositionCount::Saturates, WinePrebufferBytes);
    skip(Pow2_31 - 60000);
    poll();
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

class StuckPosition : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckPosition, RestartsOnlyAfterMoreThanHalfASecondUnmoved) {
    const StuckCase& c = GetParam();
    resetStream();
    feederBegin(c.movedAtMs - 10, StreamBegin::First);
    ASSERT_EQ(feederPoll(WineStepBytes, c.movedAtMs), FeederAction::Waited);
    EXPECT_EQ(feederPoll(WineStepBytes, c.movedAtMs + c.unchangedMs), c.action);
    EXPECT_EQ(StreamFeeder.bytesPlayed, WineStepBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Times, StuckPosition,
    ::testing::Values(StuckCase{"Immediately", 1000, 0, FeederAction::Waited},
                      StuckCase{"JustUnderHalfASecond", 1000, 499, FeederAction::Waited},
                      StuckCase{"HalfASecond", 1000, 500, FeederAction::Waited},
                      StuckCase{"JustOverHalfASecond", 1000, 501, FeederAction::RestartStream},
                      StuckCase{"LongStuck", 1000, 60000, FeederAction::RestartStream},
                      StuckCase{"HalfASecondAcrossTheTickWrap", 0xFFFFFF00u, 500, FeederAction::Waited},
                      StuckCase{"OverHalfASecondAcrossTheTickWrap", 0xFFFFFF00u, 501, FeederAction::RestartStream}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return info.param.name; });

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
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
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
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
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
    poll();
    const int first = expectSoundHeard(heardAtStart, Device.heardLength, 1, SampleCount - 1);
    const uint64_t latencyBytes = static_cast<uint64_t>(first - heardAtStart) * 4;
    EXPECT_GT(latencyBytes, 3u * QuarterBytes);
    EXPECT_LE(latencyBytes, 4u * QuarterBytes);
    EXPECT_EQ(StreamFeeder.bytesPlayed, Device.played);
    EXPECT_EQ(Device.restarts, 0);
}

struct LossCase {
    const char* name;
    uint32_t goneForMs;   // from the device's last step until a reopen can find one
    uint32_t pressAtMs;   // Play, counted from the same step
    int reopens;          // reopens the feeder tries, the last finding the device
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class DeviceGone : public ::testing::TestWithParam<LossCase> {};

// The device stops as a sound server's does when it ends: its count stands,
// through a restart too, and only a reopen plays again. A Play pressed
// while it is gone, or after it is back, is heard whole from its first
// sample once the reopen finds the device.
TEST_P(DeviceGone, PlayIsHeardWholeFromTheReopenThatFindsIt) {
    const LossCase& c = GetParam();
    beginDevice(PositionCount::Wraps, WinePrebufferBytes);
    runFor(1000 - Device.nowMs % 10);  // ends on a step of the device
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

    EXPECT_EQ(Device.restarts, 1);
    EXPECT_EQ(Device.reopens, c.reopens);
    EXPECT_EQ(StreamFeeder.reopens - reopensBefore, static_cast<uint32_t>(c.reopens));
    EXPECT_EQ(StreamFeeder.restarts - triesBefore, static_cast<uint32_t>(c.reopens + 1));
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
    ::testing::Values(LossCase{"BackBeforeTheRestartPressedBeforeIt", 200, 300, 1},
                      LossCase{"BackBeforeTheRestartPressedAfterIt", 200, 800, 1},
                      LossCase{"PressedWhileNoDeviceOpens", 5000, 1500, 4},
                      LossCase{"BackBetweenTwoTriesPressedThen", 2500, 3000, 3},
                      LossCase{"PressedAfterTheReopen", 200, 2500, 1}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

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

}  // namespace
