// StreamFeeder: what the feeder thread decides at each poll of the device's
// byte position: which quarters of StreamRing to refill, and when the
// stream must be restarted because the position no longer moves.
#pragma once
#include <cstdint>

constexpr uint32_t StuckPositionMs = 500;  // an unmoving position for longer than this restarts the stream
// Each restart after which the position still stands doubles that wait, up to
// this: a device that never plays costs a restart every few seconds, not a
// restart every half second for the rest of the run.
constexpr uint32_t LongestStuckWaitMs = 8000;

enum class FeederAction {
    Waited,         // nothing to refill yet
    Refilled,       // one or more quarters were refilled
    RestartStream,  // the position is stuck: reset the device, then feederBegin and write the ring again
};

struct StreamFeederRecord {
    uint32_t lastReading;       // the device's last byte position, as it reported it
    uint64_t bytesPlayed;       // bytes played since the stream (re)started, across 32-bit wraps
    uint64_t boundariesFilled;  // quarter boundaries passed whose quarter has been refilled
    uint32_t lastMoveMs;        // tick count when the position last moved
    uint32_t restarts;          // streams restarted because the position stuck
    uint32_t restartsUnmoved;   // restarts since the position last moved
};
// Written by the feeder thread only (tests read it between polls).
extern StreamFeederRecord StreamFeeder;

// The units a device may report its position in when asked for bytes.
enum class PositionUnit { Bytes, Samples, Milliseconds, Other };

// Refills the whole ring in ring order and counts from 0, as if quarter 3 had
// just been filled: call it before the device is given the ring, at each restart.
void feederBegin(uint32_t nowMs);

// feederBegin for a newly opened device: earlier restarts no longer count.
void feederStart(uint32_t nowMs);

// One poll: reading is the device's 32-bit byte position, nowMs the tick count.
FeederAction feederPoll(uint32_t reading, uint32_t nowMs);

// One poll when the device gave no usable position: the position stands still.
FeederAction feederPollWithoutPosition(uint32_t nowMs);

// The stream's 32-bit byte position from a reading in another unit (wrapping
// as a byte count would); false when the unit says nothing about bytes.
bool bytePosition(PositionUnit unit, uint32_t value, uint32_t& bytes);
