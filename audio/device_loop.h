// DeviceLoop: the feeder thread's loop over the sound device. Each pass
// polls the device's position, lets StreamFeeder choose what to do, and does
// it, touching the device only through the operations it is given: the
// wave-out device in the program, a simulated one in the tests and bench/.
//
// When it restarts the stream or looks for a device anew it reports one
// line, which the program passes to OutputDebugStringW (a debugger or
// DebugView shows it; Wine prints it with WINEDEBUG=warn+seh):
//   Zinnetar sound: restarted the stream at tick 1234567 ms, position 352800 bytes
//   Zinnetar sound: reopened the device at tick 1235068 ms, position 352800 bytes
//   Zinnetar sound: found no device at tick 1235068 ms, position 352800 bytes
// (the tick count of the try, and the byte position the feeder last read
// from the stream before it, 0 when it never read one). No line while the
// position moves, or while the device rests.
#pragma once
#include <atomic>
#include <cstdint>

constexpr uint32_t FeederPollMs = 1;  // between two polls of a device that plays

struct DeviceOperations {
    bool (*open)();       // opens the default device for the stream's format; false when none or refused
    bool (*startRing)();  // hands it StreamRing to loop, played at once from byte 0; false (and none held) when refused
    void (*stopRing)();   // takes the ring back: the device stops and holds nothing of ours
    void (*close)();      // lets go of a device that holds no ring
    bool (*readPosition)(uint32_t& bytes);  // its byte position; false when it gives none in bytes
    void (*rest)();         // pauses the device where it stands, the ring still its own
    void (*wake)();         // plays on from where it rested
    uint32_t (*now)();      // the millisecond tick count
    void (*wait)(uint32_t ms);  // waits up to ms (sooner when the loop is to stop)
    void (*waitForPlay)();      // waits for the next startPlayback (or for the loop to stop)
    void (*report)(const char* line);  // one line of what the loop did about a device that stopped
};

struct DeviceLoopRecord {
    bool deviceOpen;  // a device is open, with the ring or (after a refused restart) without
    bool resting;     // the device is paused until Play
    char line[128];   // the last line reported
};
extern DeviceLoopRecord DeviceLoop;  // the feeder thread's (tests read it between passes)

// Before the loop runs: the ring filled, and the default device opened and
// handed the ring; false when there is none, which the loop then looks for.
bool deviceLoopBegin(const DeviceOperations& ops);

// One pass: waits for Play while resting, else polls and acts, then waits
// for the next poll (or, with no device, until the next try at one).
void deviceLoopPass(const DeviceOperations& ops);

// Passes until stop is set.
void runDeviceLoop(const DeviceOperations& ops, const std::atomic<bool>& stop);
