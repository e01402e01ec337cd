// The cost of making a screen's skin: reading the 2x or 3x skin the program
// carries (Windows Imaging Component, as the program reads it) and drawing
// it at the screen's size, beside a plain copy of that many pixels, timed
// in one run; and the first read of the process apart, which also makes
// WIC's factory. Command and figures: bench/README.md ("Skins at every scale").
//
//     skin_bench.exe [ROUNDS]   (under Wine: tests/wine_run.py)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resources/resource_ids.h"
#include "shell/display_scale.h"
#include "shell/skin_file.h"
#include "shell/skin_resample.h"

namespace {

constexpr int ModelWidth = 400, ModelHeight = 273;
constexpr size_t LargestPixels = static_cast<size_t>(3 * ModelWidth) * (3 * ModelHeight);
constexpr int MostRounds = 1000;

uint32_t SkinPixels[LargestPixels];
constexpr size_t LargestScreenPixels = 2000 * 1365;  // 500 %
uint32_t ScreenPixels[LargestScreenPixels];
uint32_t CopiedPixels[LargestScreenPixels];

struct BenchCase {
    const char* name;
    int resource;
    unsigned dpi;
};

const BenchCase Cases[] = {
    {"2x skin to 120 DPI (125 %)", SKIN_200_RESOURCE, 120},
    {"2x skin to 144 DPI (150 %)", SKIN_200_RESOURCE, 144},
    {"2x skin to 168 DPI (175 %)", SKIN_200_RESOURCE, 168},
    {"3x skin to 240 DPI (250 %)", SKIN_300_RESOURCE, 240},
    {"3x skin to 480 DPI (500 %, grown)", SKIN_300_RESOURCE, 480},
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(double* values, int count) {
    std::sort(values, values + count);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

bool readSkin(int resource, SkinImage* skin) {
    return readSkinFile(GetModuleHandleW(nullptr), resource, SkinPixels, LargestPixels, skin);
}

double Copy[MostRounds], Read[MostRounds], Draw[MostRounds];
volatile uint32_t CopyRead;  // a pixel of each copy, read, so that the copy is not left out

}  // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int rounds = argc > 1 ? std::min(std::max(std::atoi(argv[1]), 1), MostRounds) : 50;
    SkinImage skin = {};
    auto start = std::chrono::steady_clock::now();
    if (!readSkin(SKIN_200_RESOURCE, &skin)) {
        std::fprintf(stderr, "the 2x skin cannot be read\n");
        return 1;
    }
    std::printf("first read of the process (the 2x skin, WIC's factory made): %.2f ms\n\n", secondsSince(start) * 1e3);
    std::printf("%d rounds, medians; the read and the drawing as multiples of a plain copy of the screen's pixels\n\n",
                rounds);
    std::printf("| case | screen size | copy | read PNG | draw | read + draw | read / copy | draw / copy | (read + draw) "
                "/ copy |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const BenchCase& c : Cases) {
        SkinImage screen = {ScreenPixels, screenEdge(ModelWidth, c.dpi), screenEdge(ModelHeight, c.dpi)};
        const size_t screenBytes = static_cast<size_t>(screen.width) * screen.height * sizeof(uint32_t);
        if (screenBytes > sizeof ScreenPixels || !readSkin(c.resource, &skin)) {
            std::fprintf(stderr, "%s: the skin cannot be read or the screen is too large\n", c.name);
            return 1;
        }
        // Each round times the three one after another, so that the machine's
        // changes of speed fall on all of them alike.
        for (int r = 0; r < rounds; ++r) {
            start = std::chrono::steady_clock::now();
            std::memcpy(CopiedPixels, ScreenPixels, screenBytes);
            Copy[r] = secondsSince(start);
            start = std::chrono::steady_clock::now();
            if (!readSkin(c.resource, &skin)) return 1;
            Read[r] = secondsSince(start);
            start = std::chrono::steady_clock::now();
            if (!resampleSkin(skin, &screen)) return 1;
            Draw[r] = secondsSince(start);
            CopyRead = CopiedPixels[r];
        }
        const double copy = median(Copy, rounds), read = median(Read, rounds), draw = median(Draw, rounds);
        std::printf("| %s | %d x %d | %.3f ms | %.2f ms | %.2f ms | %.2f ms | %.0f | %.0f | %.0f |\n", c.name,
                    screen.width, screen.height, copy * 1e3, read * 1e3, draw * 1e3, (read + draw) * 1e3,
                    read / copy, draw / copy, (read + draw) / copy);
    }
    return 0;
}
