// A sound for the playback tests in which every sample is sent as a known,
// non-zero value that differs from its neighbours, so the ring and a
// recording tell exactly which sample they carry.
#pragma once
#include <cstdint>
#include <cstring>

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"

// The stream value sample n of the marked sound is sent as.
inline int16_t markedValue(int n) {
    const int magnitude = 1 + (n * 7919) % 30000;
    return static_cast<int16_t>(n % 2 ? -magnitude : magnitude);
}

// Half a step away from the value toward larger magnitude, so that
// truncation toward zero, and only that, gives markedValue(n).
inline void fillMarkedSound() {
    for (int n = 0; n < SampleCount; ++n) {
        const int v = markedValue(n);
        SampleBuffer[n] = (v + (v < 0 ? -0.5 : 0.5)) / 32766.0;
    }
}

// Idle, cursor 0, the ring silent: the state at start-up.
inline void resetStream() {
    PlaybackState.place = PlaybackPlace{false, 0};
    std::memset(StreamRing, 0, sizeof StreamRing);
}
