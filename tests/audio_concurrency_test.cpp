// Playback started and stopped from one thread while another fills the
// ring as fast as it can, or runs the feeder over a device that goes away
// and comes back. Built with ThreadSanitizer it also proves that the sound
// is never read and rewritten at the same time, and that the position other
// threads read is only the one the feeder publishes, never its working state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "audio/device_loop.h"
#include "audio/playback_stream.h"
#include "audio/stream_feeder.h"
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
        const PlaybackPlace after = playbackSnapshot();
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

// A device the feeder polls in a time of its own, a millisecond a poll: it
// plays in Wine's 10 ms steps for a while and until the other thread sends
// it away (its count then stands), and a reopen finds it again only once
// the other thread lets it.
constexpr uint32_t DeviceStepBytes = 1764;
constexpr uint32_t PlaysForMs = 200;
constexpr int LossRounds = 100;

struct LossFeederState {
    std::atomic<bool> done;
    std::atomic<bool> goAway;         // the device goes once it has played a while
    std::atomic<bool> serverBack;     // the next reopen finds the device
    std::atomic<long> reopened;       // reopens that found the device
    std::atomic<long> restartedGone;  // restarts while the device was gone: their fills were never played
    std::atomic<long> poisonFills;    // fills after which the ring held the sound written while stopped
    std::atomic<long> oddPositions;   // positions read that the device never reported
};
LossFeederState LossFeeder;

bool ringHoldsPoison() {
    for (int16_t v : StreamRing) {
        if (v == PoisonValue) return true;
    }
    return false;
}

// The device the feeder's own loop drives, on the feeder thread alone; the
// other thread reaches it only through the atomics above.
struct GoingDeviceState {
    uint32_t now;
    uint32_t position;
    uint32_t playedFrom;
    bool gone;
    bool reset;  // the ring was taken back since the device opened: the next start is a restart
};
GoingDeviceState GoingDevice;

bool goingOpen() {
    if (GoingDevice.gone && !LossFeeder.serverBack.exchange(false)) return false;
    GoingDevice.gone = false;
    GoingDevice.reset = false;
    GoingDevice.playedFrom = GoingDevice.now;
    return true;
}

bool goingStartRing() {
    if (GoingDevice.reset) {
        if (GoingDevice.gone) LossFeeder.restartedGone.fetch_add(1);
    } else if (GoingDevice.now != 0) {
        LossFeeder.reopened.fetch_add(1);
    }
    if (!GoingDevice.gone) GoingDevice.position = 0;
    if (ringHoldsPoison()) LossFeeder.poisonFills.fetch_add(1);
    return true;
}

void goingStopRing() { GoingDevice.reset = true; }
void goingClose() {}
bool goingReadPosition(uint32_t& bytes) {
    bytes = GoingDevice.position;
    return true;
}
void goingPause() {}
uint32_t goingNow() { return GoingDevice.now; }

// A millisecond a poll: it plays in Wine's 10 ms steps for a while and until
// the other thread sends it away (its count then stands).
void goingWait(uint32_t ms) {
    for (uint32_t t = 0; t < ms; ++t) {
        ++GoingDevice.now;
        GoingDevice.gone = GoingDevice.gone ||
                           (GoingDevice.now - GoingDevice.playedFrom >= PlaysForMs && LossFeeder.goAway.exchange(false));
        if (!GoingDevice.gone && GoingDevice.now % 10 == 0) GoingDevice.position += DeviceStepBytes;
    }
    if (ringHoldsPoison()) LossFeeder.poisonFills.fetch_add(1);
}
void goingWaitForPlay() { std::this_thread::yield(); }
void goingReport(const char*) {}

const DeviceOperations GoingDeviceOperations = {goingOpen,  goingStartRing, goingStopRing, goingClose,
                                                goingReadPosition, goingPause, goingPause, goingNow,
                                                goingWait,  goingWaitForPlay, goingReport};

void feedAGoingDevice() {
    GoingDevice = GoingDeviceState{};
    deviceLoopBegin(GoingDeviceOperations);
    // The device was there at the begin: the tries count from its first poll.
    runDeviceLoop(GoingDeviceOperations, LossFeeder.done);
}

// Waits until the feeder has counted n more than since; meanwhile the
// position other threads may read is checked.
bool awaitFeeder(const std::atomic<long>& count, long since, long n) {
    const auto deadline = std::chrono::steady_clock::now() + RequestDeadline;
    while (count.load() < since + n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (feederPosition() % DeviceStepBytes != 0) LossFeeder.oddPositions.fetch_add(1);
        std::this_thread::yield();
    }
    return true;
}

// Play, then Next! once a restart has filled the ring of a device that has
// gone, landing anywhere in what the feeder does next: the stop holds
// through the fills the feeder takes back when it reopens the device.
TEST(StreamConcurrency, StopHoldsWhileTheFeederReopensAGoneDevice) {
    resetStream();
    writeSound(Poison);
    LossFeeder.done = false;
    LossFeeder.goAway = false;
    LossFeeder.serverBack = false;
    LossFeeder.reopened = 0;
    LossFeeder.restartedGone = 0;
    LossFeeder.poisonFills = 0;
    LossFeeder.oddPositions = 0;
    std::thread feeder(feedAGoingDevice);

    int lostStops = 0;
    for (int round = 1; round <= LossRounds; ++round) {
        writeSound((soundValue(round) + 0.5) / 32766.0);
        startPlayback();
        const long reopens = LossFeeder.reopened.load();
        const long restarts = LossFeeder.restartedGone.load();
        LossFeeder.goAway = true;
        if (!awaitFeeder(LossFeeder.restartedGone, restarts, 1)) {
            ADD_FAILURE() << "the feeder stopped restarting the gone device, round " << round;
            break;
        }
        spin(round);
        stopPlayback();
        writeSound(Poison);
        LossFeeder.serverBack = true;
        if (!awaitFeeder(LossFeeder.reopened, reopens, 1)) {
            ADD_FAILURE() << "the feeder stopped reopening the device, round " << round;
            break;
        }
        const PlaybackPlace after = playbackSnapshot();
        if (after.playing) {
            ++lostStops;
            break;
        }
    }

    LossFeeder.done = true;
    feeder.join();
    EXPECT_EQ(lostStops, 0);
    EXPECT_EQ(LossFeeder.poisonFills.load(), 0) << "a fill read the sound after stopPlayback had returned";
    EXPECT_EQ(LossFeeder.oddPositions.load(), 0) << "a position read that the device never reported";
}

}  // namespace
