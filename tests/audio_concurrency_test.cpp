// Playback started and stopped from one thread while another fills the
// ring as fast as it can. Built with ThreadSanitizer it also proves that
// the sound is never read and rewritten at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"
#include "tests/audio_test_sound.h"

namespace {

constexpr int Rounds = 3000;
constexpr double Poison = -0.5;  // the sound holds this only while playback is stopped
constexpr int16_t PoisonValue = -16383;
constexpr auto RequestDeadline = std::chrono::seconds(20);

// Round r plays a sound whose every sample is sent as soundValue(r).
int16_t soundValue(int round) { return static_cast<int16_t>(1 + round % 20000); }

void writeSound(double x) {
    for (double& s : SampleBuffer) s = x;
}

struct FillerState {
    std::atomic<bool> done;
    std::atomic<long> fills;        // fills completed
    std::atomic<int> heardRound;    // the round whose sound the last sounding fill carried
    std::atomic<long> poisonFills;  // fills that read the sound while playback was stopped
    std::atomic<long> mixedFills;   // fills that carried more than one sound
};
FillerState Filler;

void fillAsFastAsPossible() {
    int q = 0;
    while (!Filler.done.load()) {
        fillQuarter(q);
        int16_t carried = 0;
        for (int i = 0; i < QuarterFrames; ++i) {
            const int16_t* f = StreamRing + 2 * (QuarterFrames * q + i);
            if (f[0] != f[1] || f[0] == PoisonValue) {
                Filler.poisonFills.fetch_add(1);
                break;
            }
            if (f[0] == 0) continue;
            if (carried != 0 && carried != f[0]) Filler.mixedFills.fetch_add(1);
            carried = f[0];
        }
        if (carried > 0) Filler.heardRound.store(carried);
        Filler.fills.fetch_add(1);
        q = (q + 1) % 4;
    }
}

// Waits until the filler has done n fills more than it had at `since`.
bool awaitFills(long since, long n) {
    const auto deadline = std::chrono::steady_clock::now() + RequestDeadline;
    while (Filler.fills.load() < since + n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

bool awaitHeard(int16_t value) {
    const auto deadline = std::chrono::steady_clock::now() + RequestDeadline;
    while (Filler.heardRound.load() != value) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Spins for a varying while, so that requests land at every point of a fill.
void spin(int round) {
    volatile int sink = 0;
    const int n = (round * 7919) % 3000;
    for (int i = 0; i < n; ++i) sink = sink + i;
}

TEST(StreamConcurrency, NoRequestIsLostAndNoFillReadsTheSoundAfterAStop) {
    resetStream();
    writeSound(Poison);
    Filler.done = false;
    Filler.fills = 0;
    Filler.heardRound = 0;
    Filler.poisonFills = 0;
    Filler.mixedFills = 0;
    std::thread filler(fillAsFastAsPossible);

    int lostStarts = 0;
    int lostStops = 0;
    for (int round = 1; round <= Rounds; ++round) {
        const int16_t value = soundValue(round);
        writeSound((value + 0.5) / 32766.0);
        startPlayback();
        // Every third round stops at once, racing the fill that would start the sound.
        if (round % 3 != 0 && !awaitHeard(value)) {
            ++lostStarts;
            break;
        }
        spin(round);
        stopPlayback();
        writeSound(Poison);
        // A fill that began after the stop has ended: the stream must be idle.
        const long since = Filler.fills.load();
        ASSERT_TRUE(awaitFills(since, 2)) << "the filler stalled";
        const PlaybackStateRecord after = playbackSnapshot();
        if (after.playing || after.cursor != 0) {
            ++lostStops;
            break;
        }
    }

    Filler.done = true;
    filler.join();
    EXPECT_EQ(lostStarts, 0);
    EXPECT_EQ(lostStops, 0);
    EXPECT_EQ(Filler.poisonFills.load(), 0) << "a fill read the sound after stopPlayback had returned";
    EXPECT_EQ(Filler.mixedFills.load(), 0) << "a fill read a sound while it was being rewritten";
}

}  // namespace
