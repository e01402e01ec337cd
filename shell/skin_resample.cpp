#include "shell/skin_resample.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/display_scale.h"

namespace {

// How target pixel t takes from the source along one axis of S source and
// T target pixels: source pixels first to last, the first and the last by
// weights of their own and any between them by middleWeight.
//
// Shrinking, in units of 1/T source pixel, t spans t S to (t + 1) S and
// source pixel i spans i T to (i + 1) T: each weight is their overlap, a
// whole number, and t's add up to S. Growing, in units of 1/2T source pixel,
// t's centre lies (2t + 1) S - T from source pixel 0's, and the two source
// pixels whose centres are nearest take 2T less their distance from it,
// adding up to 2T. Every weight is a multiple of the greatest common
// divisor of S and T, which is taken out so that the sums stay small.
struct AxisStep {
    int first, last;
    uint32_t firstWeight, middleWeight, lastWeight;
};

int64_t greatestCommonDivisor(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// What the weights of every step along an axis add up to.
uint32_t axisTotal(int sourceSize, int targetSize) {
    const int64_t unit = greatestCommonDivisor(sourceSize, targetSize);
    return static_cast<uint32_t>((targetSize > sourceSize ? 2 * int64_t{targetSize} : sourceSize) / unit);
}

AxisStep axisStep(int sourceSize, int targetSize, int t) {
    const int64_t S = sourceSize, T = targetSize, unit = greatestCommonDivisor(S, T);
    if (T > S) {
        const int64_t centre = (2 * t + 1) * S - T;
        const int64_t before = floorDivide(centre, 2 * T);  // the nearest source centre at or before t's
        const uint32_t total = static_cast<uint32_t>(2 * T / unit);
        const uint32_t afterWeight = static_cast<uint32_t>((centre - before * 2 * T) / unit);
        // Beyond the border the border pixel stands in, taking both weights.
        if (before < 0) return {0, 0, total, 0, 0};
        if (before + 1 >= S) return {sourceSize - 1, sourceSize - 1, total, 0, 0};
        return {static_cast<int>(before), static_cast<int>(before) + 1, total - afterWeight, 0, afterWeight};
    }
    const int64_t start = t * S, end = (t + 1) * S;
    const int first = static_cast<int>(start / T), last = static_cast<int>((end - 1) / T);
    if (first == last) return {first, last, static_cast<uint32_t>(S / unit), 0, 0};
    return {first, last, static_cast<uint32_t>(((first + 1) * T - start) / unit), static_cast<uint32_t>(T / unit),
            static_cast<uint32_t>((end - last * T) / unit)};
}

// The steps across the target, the same for every row.
AxisStep ColumnSteps[ResampleWidestTarget];

struct Sums {
    uint32_t red, green, blue;
};

void addPixel(Sums* sums, uint32_t pixel, uint32_t weight) {
    sums->red += weight * (pixel >> 16 & 0xff);
    sums->green += weight * (pixel >> 8 & 0xff);
    sums->blue += weight * (pixel & 0xff);
}

// One source row's part of a target pixel, weighted across.
Sums rowSums(const uint32_t* row, const AxisStep& step) {
    Sums sums = {0, 0, 0};
    addPixel(&sums, row[step.first], step.firstWeight);
    if (step.last == step.first) return sums;
    Sums middle = {0, 0, 0};
    for (int i = step.first + 1; i < step.last; ++i) addPixel(&middle, row[i], 1);
    sums.red += middle.red * step.middleWeight;
    sums.green += middle.green * step.middleWeight;
    sums.blue += middle.blue * step.middleWeight;
    addPixel(&sums, row[step.last], step.lastWeight);
    return sums;
}

// sum / total rounded to nearest, halves up.
uint32_t roundedMean(uint64_t sum, uint64_t total) { return static_cast<uint32_t>((2 * sum + total) / (2 * total)); }

}  // namespace

bool resampleSkin(const SkinImage& source, SkinImage* target) {
    if (source.width <= 0 || source.height <= 0 || target->width <= 0 || target->height <= 0 ||
        target->width > ResampleWidestTarget) {
        return false;
    }
    if (source.width == target->width && source.height == target->height) {
        std::memcpy(target->pixels, source.pixels,
                    static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * sizeof(uint32_t));
        return true;
    }
    for (int x = 0; x < target->width; ++x) ColumnSteps[x] = axisStep(source.width, target->width, x);
    const uint64_t total = static_cast<uint64_t>(axisTotal(source.width, target->width)) *
                           axisTotal(source.height, target->height);
    for (int y = 0; y < target->height; ++y) {
        const AxisStep down = axisStep(source.height, target->height, y);
        uint32_t* out = target->pixels + static_cast<size_t>(y) * static_cast<size_t>(target->width);
        for (int x = 0; x < target->width; ++x) {
            uint64_t red = 0, green = 0, blue = 0;
            for (int j = down.first; j <= down.last; ++j) {
                const uint64_t weight = j == down.first  ? down.firstWeight
                                        : j == down.last ? down.lastWeight
                                                         : down.middleWeight;
                const Sums row = rowSums(source.pixels + static_cast<size_t>(j) * source.width, ColumnSteps[x]);
                red += weight * row.red;
                green += weight * row.green;
                blue += weight * row.blue;
            }
            out[x] = roundedMean(red, total) << 16 | roundedMean(green, total) << 8 | roundedMean(blue, total);
        }
    }
    return true;
}
