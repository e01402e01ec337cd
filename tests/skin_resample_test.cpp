// Drawing a skin at another size, judged on what the picture must keep: a
// uniform skin stays uniform at every size; a 2x skin made of 2x2 blocks
// shrinks back to its 1x picture exactly; shrinking keeps the mean; a sharp
// edge at a model pixel's boundary blurs into no more than the one target
// pixel it falls in; every pixel is the coverage-weighted mean (or, growing,
// the bilinear value) worked out here in floating point, within rounding;
// and the same size is an exact copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shell/skin_resample.h"
#include "tests/skin_damage.h"

namespace {

constexpr int ModelWidth = 400, ModelHeight = 273;  // the 1x skin
constexpr int LargestPixels = ResampleWidestTarget * 1366;  // 500 % of the model is 2000 x 1365
uint32_t SourcePixels[LargestPixels];
uint32_t TargetPixels[LargestPixels];

struct Size {
    int width, height;
};

// The skins' sizes and the screens' sizes drawn from them: ceil(400 s) x ceil(273 s).
constexpr Size Skin2x = {800, 546}, Skin3x = {1200, 819};
constexpr Size At125 = {500, 342}, At150 = {600, 410}, At175 = {700, 478}, At250 = {1000, 683}, At400 = {1600, 1092}, At500 = {2000, 1365};

SkinImage sourceImage(Size size) { return {SourcePixels, size.width, size.height}; }
SkinImage targetImage(Size size) { return {TargetPixels, size.width, size.height}; }

void fillWithNoise(SkinImage image, uint32_t seed) {
    for (int n = 0; n < image.width * image.height; ++n) image.pixels[n] = nextDraw(&seed) & 0xffffff;
}

int channel(uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xff); }
const int ChannelShifts[] = {16, 8, 0};

// The weight target pixel t takes from source pixel i along one axis,
// worked out in floating point: the overlap of the two pixels when
// shrinking, the tent between pixel centres (the border held) when growing.
double axisWeight(int sourceSize, int targetSize, int t, int i) {
    const double scale = static_cast<double>(sourceSize) / targetSize;
    if (targetSize <= sourceSize) {
        const double start = t * scale, end = (t + 1) * scale;
        return std::fmax(0.0, std::fmin(end, i + 1.0) - std::fmax(start, static_cast<double>(i))) / scale;
    }
    const double centre = (t + 0.5) * scale - 0.5;
    const int before = static_cast<int>(std::floor(centre));
    const double after = centre - before;
    const auto held = [sourceSize](int index) { return index < 0 ? 0 : index >= sourceSize ? sourceSize - 1 : index; };
    return (held(before) == i ? 1 - after : 0) + (held(before + 1) == i ? after : 0);
}

// The source pixels that can weigh in target pixel t, and one more on each side.
void nearbyPixels(int sourceSize, int targetSize, int t, int* first, int* last) {
    const double scale = static_cast<double>(sourceSize) / targetSize;
    *first = std::max(0, static_cast<int>(std::floor(t * scale)) - 1);
    *last = std::min(sourceSize - 1, static_cast<int>(std::ceil((t + 1) * scale)) + 1);
}

// The exact value of every target pixel, against which the drawn one is
// judged: within half a step, as rounding to nearest allows.
void expectCloseToExact(const SkinImage& source, const SkinImage& target, const char* what) {
    int wrong = 0;
    for (int y = 0; y < target.height; ++y) {
        int top = 0, bottom = 0;
        nearbyPixels(source.height, target.height, y, &top, &bottom);
        for (int x = 0; x < target.width; ++x) {
            int left = 0, right = 0;
            nearbyPixels(source.width, target.width, x, &left, &right);
            double value[3] = {};
            for (int j = top; j <= bottom; ++j) {
                const double down = axisWeight(source.height, target.height, y, j);
                if (down == 0) continue;
                for (int i = left; i <= right; ++i) {
                    const double weight = down * axisWeight(source.width, target.width, x, i);
                    for (int c = 0; c < 3; ++c) {
                        value[c] += weight * channel(source.pixels[j * source.width + i], ChannelShifts[c]);
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                const int drawn = channel(target.pixels[y * target.width + x], ChannelShifts[c]);
                if (std::fabs(drawn - value[c]) > 0.5 + 1e-9 && wrong++ < 3) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") channel at bit "
                                  << ChannelShifts[c] << " is " << drawn << ", exactly " << value[c];
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

TEST(SkinResample, UniformStaysUniformAtEverySize) {
    const struct {
        Size from, to;
    } cases[] = {{Skin2x, At125}, {Skin2x, At150}, {Skin2x, At175}, {Skin3x, At250},
                 {Skin3x, At400}, {Skin3x, At500}, {Skin2x, {401, 274}}, {{1, 1}, {7, 5}}};
    const uint32_t colour = 0x3c7fe1;
    for (const auto& c : cases) {
        SkinImage source = sourceImage(c.from), target = targetImage(c.to);
        for (int n = 0; n < c.from.width * c.from.height; ++n) SourcePixels[n] = colour;
        ASSERT_TRUE(resampleSkin(source, &target));
        int other = 0;
        for (int n = 0; n < c.to.width * c.to.height; ++n) other += TargetPixels[n] != colour;
        EXPECT_EQ(other, 0) << c.from.width << " x " << c.from.height << " to " << c.to.width << " x "
                            << c.to.height;
    }
}

uint32_t ModelPixels[ModelWidth * ModelHeight];

TEST(SkinResample, BlocksShrinkBackToTheModelExactly) {
    fillWithNoise({ModelPixels, ModelWidth, ModelHeight}, 7);
    for (int factor : {2, 3}) {
        const int width = ModelWidth * factor;
        for (int y = 0; y < ModelHeight * factor; ++y) {
            for (int x = 0; x < width; ++x) SourcePixels[y * width + x] = ModelPixels[y / factor * ModelWidth + x / factor];
        }
        std::memset(TargetPixels, 0, sizeof ModelPixels);
        SkinImage target = targetImage({ModelWidth, ModelHeight});
        ASSERT_TRUE(resampleSkin(sourceImage({width, ModelHeight * factor}), &target));
        EXPECT_EQ(std::memcmp(TargetPixels, ModelPixels, sizeof ModelPixels), 0) << factor << "x blocks";
    }
}

TEST(SkinResample, ShrinkingKeepsTheMean) {
    for (Size to : {At125, At150, At175}) {
        SkinImage source = sourceImage(Skin2x), target = targetImage(to);
        fillWithNoise(source, 11);
        ASSERT_TRUE(resampleSkin(source, &target));
        for (int shift : ChannelShifts) {
            double sourceSum = 0, targetSum = 0;
            for (int n = 0; n < Skin2x.width * Skin2x.height; ++n) sourceSum += channel(SourcePixels[n], shift);
            for (int n = 0; n < to.width * to.height; ++n) targetSum += channel(TargetPixels[n], shift);
            // Each pixel is rounded by at most half a step, and over some
            // 200,000 pixels of noise the roundings cancel out: rounding
            // that leans one way, or weights that do, shifts the mean.
            EXPECT_NEAR(targetSum / (to.width * to.height), sourceSum / (Skin2x.width * Skin2x.height), 0.05)
                << to.width << " x " << to.height << ", channel at bit " << shift;
        }
    }
}

// A skin split at model pixel m, one colour before it and another from it
// on, along the width (a vertical edge) or the height (a horizontal one).
// Shrunk from 2x, every target pixel wholly on one side keeps that side's
// colour exactly, and the one pixel the edge falls inside, if any, holds
// the two in the part of it each covers.
TEST(SkinResample, AnEdgeBlursIntoNoMoreThanThePixelItFallsIn) {
    const uint32_t before = 0x102030, after = 0xf0e0d0;
    const struct {
        const char* name;
        bool across;  // else down
        int from, to;
    } axes[] = {{"across 1.25x", true, 800, 500},         {"across 1.5x", true, 800, 600},
                {"across 1.75x", true, 800, 700},         {"down 1.25x", false, 546, 342},
                {"down 1.5x", false, 546, 410},           {"down 1.75x", false, 546, 478},
                {"across 2.5x from 3x", true, 1200, 1000}};
    constexpr int Thickness = 3;  // pixels of the other axis, which keeps its size
    for (const auto& axis : axes) {
        const bool across = axis.across;
        const int scale = axis.from / (across ? ModelWidth : ModelHeight);
        const Size from = across ? Size{axis.from, Thickness} : Size{Thickness, axis.from};
        const Size to = across ? Size{axis.to, Thickness} : Size{Thickness, axis.to};
        int failures = 0;
        for (int m = 1; m < axis.from / scale && failures < 3; ++m) {
            const int edge = m * scale;  // the first source pixel after the edge
            for (int n = 0; n < axis.from * Thickness; ++n) {
                const int along = across ? n % axis.from : n / Thickness;
                SourcePixels[n] = along < edge ? before : after;
            }
            SkinImage target = targetImage(to);
            ASSERT_TRUE(resampleSkin(sourceImage(from), &target));
            const double ratio = static_cast<double>(axis.from) / axis.to;
            for (int t = 0; t < axis.to; ++t) {
                const uint32_t drawn = TargetPixels[across ? t : t * Thickness];
                const double start = t * ratio, end = (t + 1) * ratio;
                const double beforeShare = std::fmin(1.0, std::fmax(0.0, (edge - start) / ratio));
                if (end <= edge || start >= edge) {
                    if (drawn != (end <= edge ? before : after)) {
                        ++failures;
                        ADD_FAILURE() << axis.name << ", edge at model pixel " << m << ": target pixel " << t
                                      << " lies wholly on one side but is " << std::hex << drawn;
                    }
                    continue;
                }
                for (int shift : ChannelShifts) {
                    const double mixed =
                        beforeShare * channel(before, shift) + (1 - beforeShare) * channel(after, shift);
                    if (std::fabs(channel(drawn, shift) - mixed) > 0.5 + 1e-9) {
                        ++failures;
                        ADD_FAILURE() << axis.name << ", edge at model pixel " << m << ": target pixel " << t
                                      << " is " << channel(drawn, shift) << " at bit " << shift << ", not " << mixed;
                    }
                }
            }
        }
        EXPECT_EQ(failures, 0) << axis.name;
    }
}

TEST(SkinResample, EveryPixelIsTheExactMeanWithinRounding) {
    const struct {
        const char* name;
        Size from, to;
    } cases[] = {
        {"shrunk by 1.6 x 1.5", {80, 54}, {50, 36}},
        {"shrunk by sizes with no common divisor", {61, 37}, {29, 23}},
        {"shrunk to one pixel", {13, 7}, {1, 1}},
        {"grown by 1.67", {30, 20}, {50, 33}},
        {"grown from one pixel wide", {1, 9}, {4, 17}},
        {"shrunk across, grown down", {40, 20}, {30, 31}},
        {"grown across, the same down", {20, 25}, {33, 25}},
        {"2x skin to 125 %", Skin2x, At125},
        {"2x skin to 150 %", Skin2x, At150},
        {"2x skin to 175 %", Skin2x, At175},
        {"3x skin to 250 %", Skin3x, At250},
        // Weights that add up to more than 8 million, summed in 64 bits.
        {"grown by sizes with no common divisor", {1201, 817}, {2000, 1365}},
    };
    for (const auto& c : cases) {
        SkinImage source = sourceImage(c.from), target = targetImage(c.to);
        fillWithNoise(source, 23);
        ASSERT_TRUE(resampleSkin(source, &target));
        expectCloseToExact(source, target, c.name);
    }
}

TEST(SkinResample, TheSameSizeIsAnExactCopy) {
    SkinImage source = sourceImage(Skin2x), target = targetImage(Skin2x);
    fillWithNoise(source, 31);
    std::memset(TargetPixels, 0, sizeof TargetPixels);
    ASSERT_TRUE(resampleSkin(source, &target));
    EXPECT_EQ(std::memcmp(TargetPixels, SourcePixels, Skin2x.width * Skin2x.height * sizeof(uint32_t)), 0);
}

TEST(SkinResample, RefusesEmptyImagesAndTargetsWiderThanItsTable) {
    const struct {
        const char* name;
        Size from, to;
    } cases[] = {
        {"no source pixels", {0, 273}, At125},
        {"no target pixels", Skin2x, {500, 0}},
        {"a target too wide", Skin2x, {ResampleWidestTarget + 1, 10}},
    };
    for (const auto& c : cases) {
        TargetPixels[0] = 0x123456;
        SkinImage target = targetImage(c.to);
        EXPECT_FALSE(resampleSkin(sourceImage(c.from), &target)) << c.name;
        EXPECT_EQ(TargetPixels[0], 0x123456u) << c.name << ": drawn all the same";
    }
    SkinImage widest = targetImage({ResampleWidestTarget, 10});
    EXPECT_TRUE(resampleSkin(sourceImage(Skin2x), &widest)) << "the widest target";
}

}  // namespace
