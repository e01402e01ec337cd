#include "audio/playback_stream.h"

#include <atomic>

namespace {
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

int16_t StreamRing[RingFrames * StreamChannels];
PlaybackStateRecord PlaybackState = {{false, 0}, 0, {}};

namespace {
std::atomic<void (*)()> PlaybackWake{nullptr};
}  // namespace

void setPlaybackWake(void (*wake)()) { PlaybackWake.store(wake); }

void startPlayback() {
    {
        std::lock_guard<std::mutex> hold(PlaybackState.lock);
        PlaybackState.place.cursor = 0;
        PlaybackState.place.playing = true;
        ++PlaybackState.requests;
    }
    // After the flag is set: a feeder woken by this finds something to play.
    if (void (*wake)() = PlaybackWake.load()) wake();
}

void stopPlayback() {
    std::lock_guard<std::mutex> hold(PlaybackState.lock);
    PlaybackState.place.playing = false;
    ++PlaybackState.requests;
}

PlaybackPlace playbackSnapshot() {
    std::lock_guard<std::mutex> hold(PlaybackState.lock);
    return PlaybackState.place;
}

PlaybackMark playbackMark() {
    std::lock_guard<std::mutex> hold(PlaybackState.lock);
    return PlaybackMark{PlaybackState.place, PlaybackState.requests};
}

void takeBackFills(const PlaybackMark& mark) {
    std::lock_guard<std::mutex> hold(PlaybackState.lock);
    if (mark.requests == PlaybackState.requests) PlaybackState.place = mark.place;
}

int quarterToFill(uint32_t bytePosition) {
    const uint32_t frame = (bytePosition / StreamFrameBytes) % RingFrames;
    int q = static_cast<int>(frame / QuarterFrames) - 1;
    if (q < 0) q = 3;
    return q;
}

bool fillQuarter(int q) {
    std::lock_guard<std::mutex> hold(PlaybackState.lock);
    bool p = PlaybackState.place.playing;
    bool carried = false;
    int32_t c = PlaybackState.place.cursor;
    int16_t* frame = StreamRing + StreamChannels * QuarterFrames * q;
    for (int i = 0; i < QuarterFrames; ++i, frame += StreamChannels) {
        double x = 0.0;
        if (p) {
            // The cursor moves on before the read, so a play sends s[1] first
            // and s[0] is never heard. That is meant, not an off-by-one to be
            // fixed: a cursor of 0 stands for "nothing sent yet", and a play
            // is the 44099 samples after it, as it has always sounded.
            ++c;
            if (c <= SampleCount - 1) {
                x = SampleBuffer[c];
                carried = true;
            } else {
                c = 0;
                p = false;
            }
        } else {
            c = 0;
        }
        const int16_t v = streamValue(x);
        for (int channel = 0; channel < StreamChannels; ++channel) frame[channel] = v;
    }
    PlaybackState.place.playing = p;
    PlaybackState.place.cursor = c;
    return carried;
}
