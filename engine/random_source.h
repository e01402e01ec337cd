// RandomSource: the one pseudo-random source of the UI thread. The sound
// generator and the waveform display draw from the same sequence.
#pragma once
#include <cstdint>

constexpr int RandomMax = 32767;  // largest draw; draws are uniform over 0..RandomMax

// Restarts the sequence from seed (start-up seeds it from the tick count).
void seedRandom(uint32_t seed);

// Where the sequence stands: seedRandom(randomState()) later goes on with
// exactly the draws that would have come next.
uint32_t randomState();

// The next draw, 0..RandomMax inclusive. The same seed gives the same
// sequence on every platform and compiler.
int drawRandom();

// lo + r * (hi - lo) / RandomMax for one draw r; both ends reachable, hi may be below lo.
double randomRange(double lo, double hi);
