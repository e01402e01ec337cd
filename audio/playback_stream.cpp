#include "audio/playback_stream.h"

#include <mutex>

#include "engine/sample_generator.h"

namespace {
// One lock over PlaybackState and every read of the sound: a fill holds it
// from its first read of the state to its write-back, so a start or stop is
// never overwritten, and a stop that has returned has seen the last fill end.
std::mutex StreamLock;
uint32_t PlaybackRequests;  // starts and stops so far, under the lock

int16_t streamValue(double x) {
    int32_t v = static_cast<int32_t>(x * StreamPeak);
    if (v > StreamPeak) {
        v = StreamPeak;
    } else if (v < -StreamPeak) {
        v = -StreamPeak;
    }
    return static_cast<int16_t>(v);
}
}  // namespace

int16_t StreamRing[RingFrames * 2];
PlaybackStateRecord PlaybackState = {false, 0};

void startPlayback() {
    std::lock_guard<std::mutex> hold(StreamLock);
    PlaybackState.cursor = 0;
    PlaybackState.playing = true;
    ++PlaybackRequests;
}

void stopPlayback() {
    std::lock_guard<std::mutex> hold(StreamLock);
    PlaybackState.playing = false;
    ++PlaybackRequests;
}

PlaybackStateRecord playbackSnapshot() {
    std::lock_guard<std::mutex> hold(StreamLock);
    return PlaybackState;
}

PlaybackMark playbackMark() {
    std::lock_guard<std::mutex> hold(StreamLock);
    return PlaybackMark{PlaybackState, PlaybackRequests};
}

void takeBackFills(const PlaybackMark& mark) {
    std::lock_guard<std::mutex> hold(StreamLock);
    if (mark.requests == PlaybackRequests) PlaybackState = mark.state;
}

int quarterToFill(uint32_t bytePosition) {
    const uint32_t frame = (bytePosition / 4) % RingFrames;
    int q = static_cast<int>(frame / QuarterFrames) - 1;
    if (q < 0) q = 3;
    return q;
}

void fillQuarter(int q) {
    std::lock_guard<std::mutex> hold(StreamLock);
    bool p = PlaybackState.playing;
    int32_t c = PlaybackState.cursor;
    int16_t* frame = StreamRing + 2 * QuarterFrames * q;
    for (int i = 0; i < QuarterFrames; ++i, frame += 2) {
        double x = 0.0;
        if (p) {
            ++c;
            if (c <= SampleCount - 1) {
                x = SampleBuffer[c];
            } else {
                c = 0;
                p = false;
            }
        } else {
            c = 0;
        }
        const int16_t v = streamValue(x);
        frame[0] = v;
        frame[1] = v;
    }
    PlaybackState.playing = p;
    PlaybackState.cursor = c;
}
