// StreamFeeder: what the feeder thread decides at each poll of the device's
// byte position: which quarters of StreamRing to refill, and when the
// stream must be restarted, or the device opened anew, because the position
// no longer moves.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/playback_stream.h"

constexpr uint32_t StuckPositionMs = 500;  // an unmoving position for longer than this restarts the stream
// The first reopen waits as long; each later try after which the position
// still stands doubles the wait, up to this: a device that never plays costs
// a try every few seconds, not one every half second for the rest of the run.
constexpr uint32_t LongestStuckWaitMs = 8000;
// Once the ring has held only silence for longer than this, with nothing to
// play, the device rests: a stream that runs keeps the system from sleeping.
constexpr uint32_t RestAfterSilenceMs = 2000;

enum class FeederAction {
    Waited,         // nothing to refill yet
    Refilled,       // one or more quarters were refilled
    RestartStream,  // the position is stuck: reset the device, then feederBegin (Retry) and write the ring again
    ReopenDevice,   // a restart did not get it moving, or there is no device: close the device,
                    // open the default one, then feederBegin (Retry) and write the ring
                    // (feederDeviceMissing when none opens)
    Rest,           // the ring has long held only silence and nothing is to play: pause the
                    // device until Play, then feederWake
};

// Which begin of the stream it is, for the count of tries on a position that stands.
enum class StreamBegin {
    First,  // on the device opened at start-up: earlier tries no longer count
    Retry,  // at a restart or a reopen: the tries since the position last moved go on counting
};

struct StreamFeederRecord {
    uint32_t lastReading;       // the device's last byte position, as it reported it
    uint64_t bytesPlayed;       // bytes played since the stream (re)started, across 32-bit wraps
    uint64_t boundariesFilled;  // quarter boundaries passed whose quarter has been refilled
    uint32_t lastMoveMs;        // tick count when the position last moved, or of the last try
    uint32_t restarts;          // restarts and reopens because the position stuck
    uint32_t reopens;           // of those, devices closed and opened anew
    uint32_t restartsUnmoved;   // tries since the position last moved
    bool readSinceBegin;        // a position was read since the last begin
    bool playedSinceBegin;      // and it moved after that first reading: the device played that begin's fill
    uint32_t silentFills;       // quarters filled with silence since the last that carried sound, up to 4
    uint32_t silentSinceMs;     // tick count when the ring came to hold only silence
    PlaybackMark unheardFrom;   // before the fills a device never played since (the last begin's, or a wake's and after)
    std::atomic<uint32_t> publishedPosition;  // lastReading, 0 at each begin, for the threads that must not touch the device
};
// Written by the feeder thread only (tests read it between polls); other
// threads read only publishedPosition, through feederPosition().
extern StreamFeederRecord StreamFeeder;

// The units a device may report its position in when asked for bytes.
enum class PositionUnit { Bytes, Samples, Milliseconds, Other };

// What to try once the position has stood too long, after tries unmoved tries.
FeederAction stuckAction(uint32_t tries);

// How long the position may stand, after tries unmoved tries, before the next.
uint32_t stuckWaitMs(uint32_t tries);

// Refills the whole ring in ring order and counts from 0, as if quarter 3 had
// just been filled: call it before the device is given the ring, at start-up
// (StreamBegin::First) and at each restart and reopen (StreamBegin::Retry).
void feederBegin(uint32_t nowMs, StreamBegin begin);

// A reopen, or the first open, found no device, or one that refused the
// ring: the next try, a reopen, is timed from now, and the ring is not
// filled for a device that is not there.
void feederDeviceMissing(uint32_t nowMs);

// The device that rested plays on from where it stood: the time it stood
// still counts from now, and the quarter it left last is filled again, with
// the sound that woke it.
void feederWake(uint32_t nowMs);

// Milliseconds from now until the next try at a device, for a feeder that
// has none to poll (at least 1).
uint32_t feederNextTryInMs(uint32_t nowMs);

// One poll: reading is the device's 32-bit byte position, nowMs the tick count.
FeederAction feederPoll(uint32_t reading, uint32_t nowMs);

// One poll when the device gave no usable position, or there is none: the position stands still.
FeederAction feederPollWithoutPosition(uint32_t nowMs);

// The byte position the feeder last read, 0 at each begin; safe from any thread.
uint32_t feederPosition();

// The stream's 32-bit byte position from a reading in another unit (wrapping
// as a byte count would); false when the unit says nothing about bytes.
bool bytePosition(PositionUnit unit, uint32_t value, uint32_t& bytes);
