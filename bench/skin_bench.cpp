// The cost of making a screen's skin: reading the 2x or 3x PNG and drawing
// it at the screen's size, beside a plain copy of that many pixels, timed
// in one run. Command and figures: bench/README.md ("Skins at every scale").
//
//     skin_bench SKIN-2X.png SKIN-3X.png [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/skin_png.h"
#include "shell/skin_resample.h"

namespace {

constexpr int ModelWidth = 400, ModelHeight = 273;
constexpr int LargestSkinWidth = 3 * ModelWidth, LargestSkinHeight = 3 * ModelHeight;
constexpr size_t LargestPixels = static_cast<size_t>(LargestSkinWidth) * LargestSkinHeight;
constexpr size_t LargestFile = 4 << 20;
constexpr int MostRounds = 1000;

uint8_t Files[2][LargestFile];
size_t FileSizes[2];
uint32_t SkinPixels[LargestPixels];
uint8_t Scratch[skinPngScratchBytes(LargestSkinWidth, LargestSkinHeight)];
constexpr size_t LargestScreenPixels = 2000 * 1365;  // 500 %
uint32_t ScreenPixels[LargestScreenPixels];
uint32_t CopiedPixels[LargestScreenPixels];

// The size of the model's width or height on a screen of dpi, as the display scales pixel edges.
int screenSize(int model, int dpi) { return (model * dpi + 95) / 96; }

struct BenchCase {
    const char* name;
    int file;  // 0: the 2x skin, 1: the 3x
    int dpi;
};

const BenchCase Cases[] = {
    {"2x skin to 120 DPI (125 %)", 0, 120},
    {"2x skin to 144 DPI (150 %)", 0, 144},
    {"2x skin to 168 DPI (175 %)", 0, 168},
    {"3x skin to 240 DPI (250 %)", 1, 240},
    {"3x skin to 480 DPI (500 %, grown)", 1, 480},
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(double* values, int count) {
    std::sort(values, values + count);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

bool readFile(const char* path, int index) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    FileSizes[index] = std::fread(Files[index], 1, LargestFile, file);
    const bool whole = std::feof(file) != 0;
    std::fclose(file);
    return whole;
}

bool readSkin(int index, SkinImage* skin) {
    return readSkinPng(Files[index], FileSizes[index], SkinPixels, LargestPixels, Scratch, sizeof Scratch, skin);
}

double Copy[MostRounds], Read[MostRounds], Draw[MostRounds];
volatile uint32_t CopyRead;  // a pixel of each copy, read, so that the copy is not left out

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !readFile(argv[1], 0) || !readFile(argv[2], 1)) {
        std::fprintf(stderr, "usage: skin_bench SKIN-2X.png SKIN-3X.png [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::min(std::max(std::atoi(argv[3]), 1), MostRounds) : 50;
    std::printf("%d rounds, medians; the read and the drawing as multiples of a plain copy of the screen's pixels\n\n",
                rounds);
    std::printf("| case | screen size | copy | read PNG | draw | read + draw | read / copy | draw / copy | (read + draw) "
                "/ copy |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const BenchCase& c : Cases) {
        SkinImage skin = {};
        SkinImage screen = {ScreenPixels, screenSize(ModelWidth, c.dpi), screenSize(ModelHeight, c.dpi)};
        const size_t screenBytes = static_cast<size_t>(screen.width) * screen.height * sizeof(uint32_t);
        if (screenBytes > sizeof ScreenPixels || !readSkin(c.file, &skin)) {
            std::fprintf(stderr, "%s: the skin cannot be read or the screen is too large\n", c.name);
            return 1;
        }
        // Each round times the three one after another, so that the machine's
        // changes of speed fall on all of them alike.
        for (int r = 0; r < rounds; ++r) {
            auto start = std::chrono::steady_clock::now();
            std::memcpy(CopiedPixels, ScreenPixels, screenBytes);
            Copy[r] = secondsSince(start);
            start = std::chrono::steady_clock::now();
            if (!readSkin(c.file, &skin)) return 1;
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
