/*
 * A linear congruential generator whose state the caller holds picks each damage, so one seed
 * replays the same run.
 */
#include "tests/skin_damage.h"

#include <cstring>

uint32_t nextDraw(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // Drops the low bits, which repeat soonest: bit 0 merely alternates.
    return *state >> 8;
}

size_t damageBytes(uint8_t* bytes, size_t size, int kind, uint32_t* state) {
    constexpr size_t LongestZeroRun = 8;
    const size_t at = nextDraw(state) % size;
    switch (kind % DamageKinds) {
    case 0: bytes[at] ^= static_cast<uint8_t>(1u << (nextDraw(state) % 8)); break;
    case 1: bytes[at] = static_cast<uint8_t>(nextDraw(state)); break;
    // Stops at the buffer's end: size 10 and at 7 zero 3 bytes.
    default: std::memset(bytes + at, 0, size - at < LongestZeroRun ? size - at : LongestZeroRun); break;
    }
    return at;
}
