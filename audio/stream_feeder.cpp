#include "audio/stream_feeder.h"

#include "audio/playback_stream.h"

namespace {
constexpr uint64_t RingQuarters = 4;
// The fourth quarter after the last one filled is the one under the device.
constexpr uint64_t MaxQuartersPerPoll = RingQuarters - 1;
// Wine's count sticks here once 2^31 bytes have played. A real position is
// a whole number of 4-byte frames, so this one never is.
constexpr uint32_t SaturatedPosition = 0xFFFFFFFFu;
// No device plays half of the 32-bit count (3.4 hours) between two polls: a
// reading further on than that is one a few bytes below the last, as some
// drivers' positions jitter back, not a wrap of the count.
constexpr uint32_t LongestMove = 0x80000000u;
constexpr uint64_t MsPerSecond = 1000;

// The quarter the device left when it passed the given quarter boundary;
// within one lap of the ring the 32-bit arithmetic is exact.
int quarterLeftAt(uint64_t boundary) {
    return quarterToFill(static_cast<uint32_t>(boundary % RingQuarters * QuarterBytes));
}

// Fills quarter q, counting the quarters of silence in a row: the fourth
// leaves the ring holding nothing else.
void refill(int q, uint32_t nowMs) {
    if (fillQuarter(q)) {
        StreamFeeder.silentFills = 0;
    } else if (StreamFeeder.silentFills < RingQuarters && ++StreamFeeder.silentFills == RingQuarters) {
        StreamFeeder.silentSinceMs = nowMs;
    }
}

// Checked after the fill: a Play that comes after it either is seen here or
// wakes the device it paused.
bool restDue(uint32_t nowMs) {
    return StreamFeeder.silentFills == RingQuarters && nowMs - StreamFeeder.silentSinceMs > RestAfterSilenceMs &&
           !playbackSnapshot().playing;
}
}  // namespace

StreamFeederRecord StreamFeeder;

// A position that a restart of the stream left standing belongs to a device
// that has gone (a sound server that ended, a headset unplugged): only a
// newly opened default device plays again.
FeederAction stuckAction(uint32_t tries) {
    return tries == 0 ? FeederAction::RestartStream : FeederAction::ReopenDevice;
}

// The first reopen follows a failed restart as soon as the restart followed
// the stop, so that sound comes back within about a second of a server that
// respawns at once; from then on each wait doubles.
uint32_t stuckWaitMs(uint32_t tries) {
    uint32_t wait = StuckPositionMs;
    for (uint32_t r = 1; r < tries && wait < LongestStuckWaitMs; ++r) wait *= 2;
    return wait < LongestStuckWaitMs ? wait : LongestStuckWaitMs;
}

void feederBegin(uint32_t nowMs, StreamBegin begin) {
    if (begin == StreamBegin::First) StreamFeeder.restartsUnmoved = 0;
    // A begin after a wake or a begin whose fill the device never played (it
    // went while it rested) keeps the earlier mark, unless a start or stop
    // came since: none of those fills was heard.
    const PlaybackMark now = playbackMark();
    if (begin == StreamBegin::First || StreamFeeder.playedSinceBegin ||
        now.requests != StreamFeeder.unheardFrom.requests) {
        StreamFeeder.unheardFrom = now;
    }
    StreamFeeder.playedSinceBegin = false;
    StreamFeeder.silentFills = 0;
    for (int q = 0; q < static_cast<int>(RingQuarters); ++q) refill(q, nowMs);
    StreamFeeder.lastReading = 0;
    StreamFeeder.bytesPlayed = 0;
    StreamFeeder.boundariesFilled = 0;
    StreamFeeder.lastMoveMs = nowMs;
    StreamFeeder.readSinceBegin = false;
    StreamFeeder.publishedPosition.store(0);
}

void feederDeviceMissing(uint32_t nowMs) {
    StreamFeeder.lastMoveMs = nowMs;
    StreamFeeder.publishedPosition.store(0);
    // No device to restart a stream on: whatever found none, the next try opens one.
    if (StreamFeeder.restartsUnmoved == 0) StreamFeeder.restartsUnmoved = 1;
}

// The quarter the device left last is the first it comes to after the two
// ahead of it: two to three quarters (90 to 136 ms) away from where it
// rested. Filled now, the sound that woke it begins there, a quarter sooner
// than the next boundary's fill would bring it, and the fills at the
// boundaries after it go on in order.
void feederWake(uint32_t nowMs) {
    StreamFeeder.lastMoveMs = nowMs;
    // Until the device plays on, that fill is unheard, as a begin's is.
    StreamFeeder.unheardFrom = playbackMark();
    StreamFeeder.playedSinceBegin = false;
    refill(quarterLeftAt(StreamFeeder.boundariesFilled), nowMs);
}

uint32_t feederNextTryInMs(uint32_t nowMs) {
    const uint32_t waited = nowMs - StreamFeeder.lastMoveMs;
    const uint32_t wait = stuckWaitMs(StreamFeeder.restartsUnmoved);
    return waited < wait ? wait - waited + 1 : 1;
}

FeederAction feederPollWithoutPosition(uint32_t nowMs) {
    if (nowMs - StreamFeeder.lastMoveMs <= stuckWaitMs(StreamFeeder.restartsUnmoved)) return FeederAction::Waited;
    const FeederAction action = stuckAction(StreamFeeder.restartsUnmoved);
    // The device has not moved since the last begin, so what that fill sent
    // was never heard: the new device starts the sound where it stood, and
    // a Play pressed meanwhile is heard from its first sample.
    if (action == FeederAction::ReopenDevice) {
        takeBackFills(StreamFeeder.unheardFrom);
        ++StreamFeeder.reopens;
    }
    ++StreamFeeder.restarts;
    ++StreamFeeder.restartsUnmoved;
    return action;
}

FeederAction feederPoll(uint32_t reading, uint32_t nowMs) {
    // The unsigned difference is the bytes played since the last reading,
    // also when the 32-bit count has wrapped in between.
    const uint32_t moved = reading - StreamFeeder.lastReading;
    if (moved == 0 || moved > LongestMove || reading == SaturatedPosition) return feederPollWithoutPosition(nowMs);

    StreamFeeder.bytesPlayed += moved;
    StreamFeeder.lastReading = reading;
    StreamFeeder.publishedPosition.store(reading);
    StreamFeeder.lastMoveMs = nowMs;
    // The first reading after a begin is no sign of play: a device that has
    // gone keeps the count it stopped at through a reset, and Wine counts
    // what it copies ahead at once. Only a move after it shows a device that plays.
    if (StreamFeeder.readSinceBegin) {
        StreamFeeder.restartsUnmoved = 0;
        StreamFeeder.playedSinceBegin = true;
    }
    StreamFeeder.readSinceBegin = true;

    const uint64_t passed = StreamFeeder.bytesPlayed / QuarterBytes;
    if (passed == StreamFeeder.boundariesFilled) return FeederAction::Waited;
    uint64_t boundary = StreamFeeder.boundariesFilled + 1;
    if (passed - StreamFeeder.boundariesFilled > MaxQuartersPerPoll) boundary = passed - MaxQuartersPerPoll + 1;
    for (; boundary <= passed; ++boundary) refill(quarterLeftAt(boundary), nowMs);
    StreamFeeder.boundariesFilled = passed;
    return restDue(nowMs) ? FeederAction::Rest : FeederAction::Refilled;
}

uint32_t feederPosition() { return StreamFeeder.publishedPosition.load(); }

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
        bytes = static_cast<uint32_t>(static_cast<uint64_t>(value) * StreamBytesPerSecond / MsPerSecond);
        return true;
    case PositionUnit::Other:
        break;
    }
    return false;
}
