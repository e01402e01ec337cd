// Seeded draws, the same every run, and damage done with them to a stream
// or file, for the tests of the skin readers (the drawing tests take their
// noise from the same draws).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int DamageKinds = 3;  // a bit flipped, a byte set to anything, up to 8 bytes zeroed

// The next draw of the sequence *state stands at, which it moves on.
uint32_t nextDraw(uint32_t* state);

// Damages bytes (size of them, at least one) at a drawn place with damage
// kind % DamageKinds; returns the place.
size_t damageBytes(uint8_t* bytes, size_t size, int kind, uint32_t* state);
