#include "audio/device_loop.h"

#include <cstdio>

#include "audio/playback_stream.h"
#include "audio/stream_feeder.h"

DeviceLoopRecord DeviceLoop;

namespace {

// Only when a try is made: a device that plays costs no line.
void report(const DeviceOperations& ops, const char* what, uint32_t nowMs, uint32_t position) {
    std::snprintf(DeviceLoop.line, sizeof DeviceLoop.line, "Zinnetar sound: %s at tick %lu ms, position %lu bytes\n",
                  what, static_cast<unsigned long>(nowMs), static_cast<unsigned long>(position));
    ops.report(DeviceLoop.line);
}

// Opens the default device and hands it the ring, begun for a retry; false,
// and no device held, when there is none or it refuses the format or the ring.
bool openStream(const DeviceOperations& ops, uint32_t nowMs) {
    if (!ops.open()) return false;
    feederBegin(nowMs, StreamBegin::Retry);
    if (ops.startRing()) return true;
    ops.close();
    return false;
}

// The position stopped moving on a device that is open: the stream starts
// again, and the sound goes on from where it was. A ring the device refuses
// now leaves the position standing, so the next try, a reopen, comes later.
void restartStream(const DeviceOperations& ops, uint32_t nowMs) {
    report(ops, "restarted the stream", nowMs, StreamFeeder.lastReading);
    ops.stopRing();
    feederBegin(nowMs, StreamBegin::Retry);
    ops.startRing();
}

// The device went away, or there was none: the default one now takes the
// ring, or, while there is none, the next try comes on the growing wait.
void reopenDevice(const DeviceOperations& ops, uint32_t nowMs) {
    const uint32_t position = StreamFeeder.lastReading;  // before the new stream counts from 0
    if (DeviceLoop.deviceOpen) {
        ops.stopRing();
        ops.close();
    }
    DeviceLoop.deviceOpen = openStream(ops, nowMs);
    report(ops, DeviceLoop.deviceOpen ? "reopened the device" : "found no device", nowMs, position);
    if (!DeviceLoop.deviceOpen) feederDeviceMissing(nowMs);
}

}  // namespace

bool deviceLoopBegin(const DeviceOperations& ops) {
    DeviceLoop = DeviceLoopRecord{};
    const uint32_t now = ops.now();
    // A device or none, the tries count from here.
    feederBegin(now, StreamBegin::First);
    if (ops.open()) {
        DeviceLoop.deviceOpen = ops.startRing();
        if (!DeviceLoop.deviceOpen) ops.close();
    }
    if (!DeviceLoop.deviceOpen) feederDeviceMissing(now);
    return DeviceLoop.deviceOpen;
}

void deviceLoopPass(const DeviceOperations& ops) {
    if (DeviceLoop.resting) {
        ops.waitForPlay();
        // Woken to stop, or by a Play the fills have already taken.
        if (!playbackSnapshot().playing) return;
        // Filled before the device plays on, so nothing of it races the device.
        feederWake(ops.now());
        ops.wake();
        DeviceLoop.resting = false;
    }
    const uint32_t now = ops.now();
    uint32_t position = 0;
    const bool read = DeviceLoop.deviceOpen && ops.readPosition(position);
    switch (read ? feederPoll(position, now) : feederPollWithoutPosition(now)) {
    case FeederAction::RestartStream:
        restartStream(ops, now);
        break;
    case FeederAction::ReopenDevice:
        reopenDevice(ops, now);
        break;
    case FeederAction::Rest:
        ops.rest();
        DeviceLoop.resting = true;
        return;
    case FeederAction::Waited:
    case FeederAction::Refilled:
        break;
    }
    ops.wait(DeviceLoop.deviceOpen ? FeederPollMs : feederNextTryInMs(now));
}

void runDeviceLoop(const DeviceOperations& ops, const std::atomic<bool>& stop) {
    while (!stop.load()) deviceLoopPass(ops);
}
