// The playback stream: the looping stereo ring the sound device plays, the
// playback state, and the quarter-by-quarter refill from the sound.
#pragma once
#include <cstdint>

constexpr int RingFrames = 8000;                 // stereo frames in the ring (181.4 ms)
constexpr int RingBytes = RingFrames * 4;        // 16-bit left + right per frame
constexpr int QuarterFrames = RingFrames / 4;
constexpr int QuarterBytes = RingBytes / 4;
constexpr int32_t StreamPeak = 32766;            // full scale of a sent value, both signs

// The ring the device loops over: left, right, left, right, ... (16-bit little-endian).
extern int16_t StreamRing[RingFrames * 2];

struct PlaybackStateRecord {
    bool playing;    // a sound is being sent
    int32_t cursor;  // index of the sample most recently sent; 0 when none
};
// Read it only under the stream's lock (tests read it when no fill runs).
extern PlaybackStateRecord PlaybackState;

void startPlayback();  // from the sound's start, also when already playing
void stopPlayback();   // once it returns, no fill reads the sound any more

// PlaybackState as it stands between two fills, safe to call from any thread.
PlaybackStateRecord playbackSnapshot();

// PlaybackState between two fills, with the count of starts and stops so far.
struct PlaybackMark {
    PlaybackStateRecord state;
    uint32_t requests;
};
PlaybackMark playbackMark();

// Puts PlaybackState back as it was at the mark, when no start or stop has
// come since: the fills after it never reached a listener. Feeder thread only.
void takeBackFills(const PlaybackMark& mark);

// The quarter the device has just left, for its byte count since the stream started.
int quarterToFill(uint32_t bytePosition);

// Rewrites quarter q (0..3) from the sound or with silence; feeder thread only.
void fillQuarter(int q);
