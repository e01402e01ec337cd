// AudioOutput: the default wave-out device looping over StreamRing, and the
// feeder thread that keeps the ring filled.
#pragma once
#include <cstdint>

// Opens the device, starts the loop and the feeder; false (and nothing
// started) without a usable device: none, or one that refuses the format or the ring.
bool openAudioOutput();

// Ends the feeder thread and releases the device; safe when nothing is open.
void closeAudioOutput();

// The device's byte position as it reports it now; 0 when closed or when it
// gives none (for measurements).
uint32_t audioOutputPosition();
