// The playback stream: the looping stereo ring the sound device plays, the
// playback state, and the quarter-by-quarter refill from the sound.
#pragma once
#include <cstdint>
#include <mutex>

#include "engine/sample_generator.h"

// The stream's format: the sound in both channels, as 16-bit values.
constexpr int StreamChannels = 2;                                        // left, right
constexpr int StreamSampleBits = 16;                                     // each value an int16_t
constexpr int StreamFrameBytes = StreamChannels * StreamSampleBits / 8;  // bytes of one left + right frame
constexpr uint32_t StreamBytesPerSecond = static_cast<uint32_t>(SampleRate) * StreamFrameBytes;

constexpr int RingFrames = 8000;                        // stereo frames in the ring (181.4 ms)
constexpr int RingBytes = RingFrames * StreamFrameBytes;
constexpr int QuarterFrames = RingFrames / 4;
constexpr int QuarterBytes = RingBytes / 4;
constexpr int32_t StreamPeak = 32766;                   // full scale of a sent value, both signs

// The ring the device loops over: left, right, left, right, ... (16-bit little-endian).
extern int16_t StreamRing[RingFrames * StreamChannels];

// Where playback stands: what a fill reads, and leaves for the next one.
struct PlaybackPlace {
    bool playing;    // a sound is being sent
    int32_t cursor;  // index of the sample most recently sent; 0 when none
};

struct PlaybackStateRecord {
    PlaybackPlace place;  // under the lock (tests read it when no fill runs)
    uint32_t requests;    // starts and stops so far, under the lock
    // Over place, requests and every read of the sound: a fill holds it from
    // its first read of the place to its write-back, so a start or stop is
    // never overwritten, and a stop that has returned has seen the last fill end.
    std::mutex lock;
};
extern PlaybackStateRecord PlaybackState;

void startPlayback();  // from the sound's start, also when already playing; then wakes the feeder
void stopPlayback();   // once it returns, no fill reads the sound any more

// PlaybackState's place as it stands between two fills, safe to call from any thread.
PlaybackPlace playbackSnapshot();

// PlaybackState between two fills: its place, with the count of starts and stops so far.
struct PlaybackMark {
    PlaybackPlace place;
    uint32_t requests;
};
PlaybackMark playbackMark();

// Puts PlaybackState's place back as it was at the mark, when no start or
// stop has come since: the fills after it never reached a listener. Feeder thread only.
void takeBackFills(const PlaybackMark& mark);

// The quarter the device has just left, for its byte count since the stream started.
int quarterToFill(uint32_t bytePosition);

// Rewrites quarter q (0..3) from the sound or with silence; feeder thread
// only. True when it carried any of the sound.
bool fillQuarter(int q);

// Who is to hear of each startPlayback (the feeder, resting till then);
// nullptr for no one. Set before any Play can come.
void setPlaybackWake(void (*wake)());
