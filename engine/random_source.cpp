#include "engine/random_source.h"

namespace {

// A 32-bit linear congruential generator (Numerical Recipes constants) in
// unsigned arithmetic, so it is exact and identical on every target. The top
// bits of an LCG are the well-mixed ones, so a draw is taken from bits 16..30.
constexpr uint32_t LcgMultiplier = 1664525u;
constexpr uint32_t LcgIncrement = 1013904223u;
constexpr uint32_t UnseededState = 1u;

struct RandomSourceState {
    uint32_t state;
};

RandomSourceState RandomSource = {UnseededState};

}  // namespace

void seedRandom(uint32_t seed) { RandomSource.state = seed; }

uint32_t randomState() { return RandomSource.state; }

int drawRandom() {
    RandomSource.state = RandomSource.state * LcgMultiplier + LcgIncrement;
    return static_cast<int>((RandomSource.state >> 16) & RandomMax);
}
