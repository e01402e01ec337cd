#include "engine/random_source.h"

// Kept apart from the generator so that tests can link a scripted drawRandom
// beneath the real randomRange.
double randomRange(double lo, double hi) {
    const int r = drawRandom();
    return lo + r * (hi - lo) / RandomMax;
}
