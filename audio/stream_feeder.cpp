#include "audio/stream_feeder.h"

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"

namespace {
constexpr uint64_t RingQuarters = 4;
// The fourth quarter after the last one filled is the one under the device.
constexpr uint64_t MaxQuartersPerPoll = RingQuarters - 1;
// Wine's count sticks here once 2^31 bytes have played. A real position is
// a whole number of 4-byte frames, so this one never is.
constexpr uint32_t SaturatedPosition = 0xFFFFFFFFu;
constexpr uint32_t StreamFrameBytes = RingBytes / RingFrames;
constexpr uint64_t StreamBytesPerSecond = static_cast<uint64_t>(SampleRate) * StreamFrameBytes;
constexpr uint64_t MsPerSecond = 1000;

// How long the position may stand before the next restart.
uint32_t stuckWaitMs() {
    uint32_t wait = StuckPositionMs;
    for (uint32_t r = 0; r < StreamFeeder.restartsUnmoved && wait < LongestStuckWaitMs; ++r) wait *= 2;
    return wait < LongestStuckWaitMs ? wait : LongestStuckWaitMs;
}

// The quarter the device left when it passed the given quarter boundary;
// within one lap of the ring the 32-bit arithmetic is exact.
int quarterLeftAt(uint64_t boundary) {
    return quarterToFill(static_cast<uint32_t>(boundary % RingQuarters * QuarterBytes));
}
}  // namespace

StreamFeederRecord StreamFeeder;

void feederBegin(uint32_t nowMs) {
    for (int q = 0; q < static_cast<int>(RingQuarters); ++q) fillQuarter(q);
    StreamFeeder.lastReading = 0;
    StreamFeeder.bytesPlayed = 0;
    StreamFeeder.boundariesFilled = 0;
    StreamFeeder.lastMoveMs = nowMs;
}

void feederStart(uint32_t nowMs) {
    StreamFeeder.restartsUnmoved = 0;
    feederBegin(nowMs);
}

FeederAction feederPollWithoutPosition(uint32_t nowMs) {
    if (nowMs - StreamFeeder.lastMoveMs > stuckWaitMs()) {
        ++StreamFeeder.restarts;
        ++StreamFeeder.restartsUnmoved;
        return FeederAction::RestartStream;
    }
    return FeederAction::Waited;
}

FeederAction feederPoll(uint32_t reading, uint32_t nowMs) {
    if (reading == StreamFeeder.lastReading || reading == SaturatedPosition) return feederPollWithoutPosition(nowMs);

    // The unsigned difference is the bytes played since the last reading,
    // also when the 32-bit count has wrapped in between.
    StreamFeeder.bytesPlayed += static_cast<uint32_t>(reading - StreamFeeder.lastReading);
    StreamFeeder.lastReading = reading;
    StreamFeeder.lastMoveMs = nowMs;
    StreamFeeder.restartsUnmoved = 0;

    const uint64_t passed = StreamFeeder.bytesPlayed / QuarterBytes;
    if (passed == StreamFeeder.boundariesFilled) return FeederAction::Waited;
    uint64_t boundary = StreamFeeder.boundariesFilled + 1;
    if (passed - StreamFeeder.boundariesFilled > MaxQuartersPerPoll) boundary = passed - MaxQuartersPerPoll + 1;
    for (; boundary <= passed; ++boundary) fillQuarter(quarterLeftAt(boundary));
    StreamFeeder.boundariesFilled = passed;
    return FeederAction::Refilled;
}

bool bytePosition(PositionUnit unit, uint32_t value, uint32_t& bytes) {
    switch (unit) {
    case PositionUnit::Bytes:
        bytes = value;
        return true;
    case PositionUnit::Samples:
        // Modulo 2^32 on both sides, so a wrapped count stays a wrapped count.
        bytes = value * StreamFrameBytes;
        return true;
    case PositionUnit::Milliseconds:
        bytes = static_cast<uint32_t>(value * StreamBytesPerSecond / MsPerSecond);
        return true;
    case PositionUnit::Other:
        break;
    }
    return false;
}
