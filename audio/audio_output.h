// AudioOutput: the default wave-out device looping over StreamRing, and the
// feeder thread that keeps the ring filled, runs DeviceLoop over it, and
// pauses it while there is nothing to play.
#pragma once
#include <cstdint>

// Opens the device, starts the loop and the feeder; without a usable device
// (none, or one that refuses the format or the ring) the feeder starts all
// the same and looks for one on a growing wait. False, and nothing started,
// only where the system has no wave-out at all.
bool openAudioOutput();

// Ends the feeder thread and releases the device; safe when nothing is open.
// The feeder may meanwhile have closed the device and opened the default one
// again (when it stopped playing): this releases whichever it left open.
void closeAudioOutput();

// The device's byte position as the feeder last read it; 0 when closed, and
// from a restart or reopen until the new stream gives one (for measurements).
uint32_t audioOutputPosition();
