// The random source: its draws' range, uniformity and independence,
// seeding, the same draws and sound on every target, and a state read and
// given back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/random_source.h"
#include "engine/sample_generator.h"

namespace {
constexpr uint32_t PinnedSeed = 20261222u;
}

TEST(RandomSource, DrawsStayInRangeAndReachBothEnds) {
    seedRandom(1);
    bool sawZero = false, sawMax = false;
    for (int i = 0; i < 4000000; ++i) {
        const int r = drawRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RandomMax);
        sawZero = sawZero || r == 0;
        sawMax = sawMax || r == RandomMax;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawMax);
}

// Chi-square over 256 equal buckets and, separately, over the lowest 8 bits,
// where a poor generator shows its pattern. 255 degrees of freedom: a random
// source lands above 360 about once in 60,000 seeds, and below 170 about as
// rarely. Below it the draws are too even to be random, as the low bits of
// a linear congruential state are: they step through every value in turn.
TEST(RandomSource, DrawsAreUniformButNotTooEvenly) {
    constexpr int Buckets = 256;
    constexpr int Draws = Buckets * 10000;
    static long high[Buckets], low[Buckets];
    seedRandom(12345);
    for (int i = 0; i < Draws; ++i) {
        const int r = drawRandom();
        ++high[r / (32768 / Buckets)];
        ++low[r % Buckets];
    }
    const double expected = static_cast<double>(Draws) / Buckets;
    double chiHigh = 0, chiLow = 0;
    for (int b = 0; b < Buckets; ++b) {
        chiHigh += (high[b] - expected) * (high[b] - expected) / expected;
        chiLow += (low[b] - expected) * (low[b] - expected) / expected;
    }
    EXPECT_LT(chiHigh, 360.0);
    EXPECT_LT(chiLow, 360.0);
    EXPECT_GT(chiHigh, 170.0);
    EXPECT_GT(chiLow, 170.0);
}

// Each of the low 8 bits, taken alone as a sequence of +1 and -1, must not
// follow itself at any short lag: bit k of an LCG state repeats with period
// 2^(k+1), so bit 0 of such a state alternates. Over a million draws a
// random bit's lag correlation has a standard deviation of 1/1000; 6 of those
// is a bound a random bit exceeds about once in 500 million checks.
TEST(RandomSource, LowBitsRepeatNoPattern) {
    constexpr int Draws = 1000000;
    constexpr int LowBits = 8;
    constexpr int MaxLag = 32;
    constexpr double Bound = 6.0 / 1000;
    static int draws[Draws + MaxLag];
    seedRandom(20261);
    for (int& r : draws) r = drawRandom();
    for (int bit = 0; bit < LowBits; ++bit) {
        double worst = 0;
        int worstLag = 0;
        for (int lag = 1; lag <= MaxLag; ++lag) {
            long sum = 0;
            for (int i = 0; i < Draws; ++i) {
                const int a = (draws[i] >> bit) & 1, b = (draws[i + lag] >> bit) & 1;
                sum += a == b ? 1 : -1;
            }
            const double correlation = std::fabs(static_cast<double>(sum) / Draws);
            if (correlation > worst) worst = correlation, worstLag = lag;
        }
        EXPECT_LT(worst, Bound) << "bit " << bit << " at lag " << worstLag;
    }
}

TEST(RandomSource, ConsecutiveDrawsAreNotCorrelated) {
    seedRandom(777);
    double sumXY = 0, sumX = 0, sumXX = 0;
    constexpr int Pairs = 1000000;
    int previous = drawRandom();
    for (int i = 0; i < Pairs; ++i) {
        const int r = drawRandom();
        sumX += previous;
        sumXX += static_cast<double>(previous) * previous;
        sumXY += static_cast<double>(previous) * r;
        previous = r;
    }
    const double mean = sumX / Pairs;
    const double variance = sumXX / Pairs - mean * mean;
    const double correlation = (sumXY / Pairs - mean * mean) / variance;
    EXPECT_LT(std::fabs(correlation), 0.01);
}

TEST(RandomSource, SeedRestartsTheSequence) {
    seedRandom(PinnedSeed);
    int first[8];
    for (int& r : first) r = drawRandom();
    seedRandom(PinnedSeed + 1);
    int other[8];
    bool differs = false;
    for (int i = 0; i < 8; ++i) differs = differs || (other[i] = drawRandom()) != first[i];
    EXPECT_TRUE(differs);
    seedRandom(PinnedSeed);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(drawRandom(), first[i]) << "draw " << i;
}

// The same values are pinned in the native and in the Windows build, so a
// seed gives the same draws and, to the last bits of the sine, the same sound.
TEST(RandomSource, PinnedSeedGivesTheSameDrawsOnEveryTarget) {
    static const int pinned[8] = {1430, 26265, 8562, 31142, 12335, 32221, 22605, 12105};
    seedRandom(PinnedSeed);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(drawRandom(), pinned[i]) << "draw " << i;
}

TEST(RandomSource, PinnedSeedGivesTheSameSoundOnEveryTarget) {
    struct Pin {
        int index;
        double value;
    };
    static const Pin pins[] = {
        {0, 0.0076533942159171591},   {1, -0.01026680870314689},    {2, 0.012310011987694349},
        {1000, -0.32871662860808892}, {22050, -0.27261908699431975}, {30001, -0.35747909591744742},
        {44000, 0.19679223786594618}, {44098, 0.0040089238467554238}, {44099, 0.0},
    };
    seedRandom(PinnedSeed);
    generateSample();
    EXPECT_NEAR(SampleGenerator.pitchFactor, 1.0436414685506761, 1e-15);
    EXPECT_NEAR(SampleGenerator.noiseLevel, 0.80156865138706623, 1e-15);
    for (const Pin& pin : pins) EXPECT_NEAR(SampleBuffer[pin.index], pin.value, 1e-12) << "sample " << pin.index;
    double sum = 0;
    for (double s : SampleBuffer) sum += s;
    EXPECT_NEAR(sum, 19.604135810219706, 1e-9);
}

// What Back relies on: a state read anywhere in the sequence, given back
// later, goes on with the very draws that followed it, whatever was drawn
// in between; and a state read is never changed by the reading.
TEST(RandomSource, StateReadAndGivenBackGoesOnWithTheSameDraws) {
    seedRandom(PinnedSeed);
    for (int i = 0; i < 1000; ++i) drawRandom();
    const uint32_t kept = randomState();
    EXPECT_EQ(randomState(), kept);
    int after[16];
    for (int& r : after) r = drawRandom();
    EXPECT_NE(randomState(), kept);
    for (int i = 0; i < 5000; ++i) drawRandom();
    seedRandom(kept);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(drawRandom(), after[i]) << "draw " << i;
}
