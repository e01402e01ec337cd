#include "audio/stream_feeder.h"

#include "audio/playback_stream.h"

namespace {
constexpr uint64_t RingQuarters = 4;
// The fourth quarter after the last one filled is the one under the device.
constexpr uint64_t MaxQuartersPerPoll = RingQuarters - 1;
// Wine's count sticks here once 2^31 bytes have played. A real position is
// a whole number of 4-byte frames, so this one never is.
constexpr uint32_t SaturatedPosition = 0xFFFFFFFFu;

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

FeederAction feederPoll(uint32_t reading, uint32_t nowMs) {
    if (reading == StreamFeeder.lastReading || reading == SaturatedPosition) {
        if (nowMs - StreamFeeder.lastMoveMs > StuckPositionMs) {
            ++StreamFeeder.restarts;
            return FeederAction::RestartStream;
        }
        return FeederAction::Waited;
    }

    // The unsigned difference is the bytes played since the last reading,
    // also when the 32-bit count has wrapped in between.
    StreamFeeder.bytesPlayed += static_cast<uint32_t>(reading - StreamFeeder.lastReading);
    StreamFeeder.lastReading = reading;
    StreamFeeder.lastMoveMs = nowMs;

    const uint64_t passed = StreamFeeder.bytesPlayed / QuarterBytes;
    if (passed == StreamFeeder.boundariesFilled) return FeederAction::Waited;
    uint64_t boundary = StreamFeeder.boundariesFilled + 1;
    if (passed - StreamFeeder.boundariesFilled > MaxQuartersPerPoll) boundary = passed - MaxQuartersPerPoll + 1;
    for (; boundary <= passed; ++boundary) fillQuarter(quarterLeftAt(boundary));
    StreamFeeder.boundariesFilled = passed;
    return FeederAction::Refilled;
}
