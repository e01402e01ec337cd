// Reading the larger skins' PNG files. Every good file of the fixtures
// (PIL's, whose optimize picks each row's filter, and our own, with every
// filter type, few levels for Paeth's ties, and IDAT chunks split anywhere)
// reads pixel for pixel as PIL reads it. Other kinds of PNG, broken files,
// files cut short and buffers one short are refused, and no file, however
// damaged, makes the reader write past its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "shell/skin_png.h"
#include "tests/skin_damage.h"
#include "tests/skin_fixtures.h"

namespace {

constexpr int LargestPicture = 120 * 81;  // pixels: no fixture has more
constexpr size_t LargestScratch = skinPngScratchBytes(120, 81);
constexpr size_t LargestFile = 8192;  // bytes: no fixture is longer
constexpr size_t GuardPixels = 16;
constexpr uint32_t GuardPixel = 0xa5a5a5a5;
constexpr uint8_t GuardByte = 0xa5;
constexpr unsigned EveryFilterType = 0x1f;

uint32_t Pixels[LargestPicture + GuardPixels];
uint8_t Scratch[LargestScratch + GuardPixels];
uint8_t File[LargestFile];

// Where a copy of a file ends exactly at the end of File, so that a read
// past it is a read past the array.
const uint8_t* fileAtEnd(const uint8_t* bytes, size_t size) {
    uint8_t* at = File + LargestFile - size;
    std::memmove(at, bytes, size);
    return at;
}

// Reads a file with these buffer sizes; a test fails when the reader wrote
// past either of them.
bool readWith(const uint8_t* png, size_t size, size_t pixelCapacity, size_t scratchBytes, SkinImage* image) {
    for (size_t n = 0; n < pixelCapacity + GuardPixels; ++n) Pixels[n] = GuardPixel;
    std::memset(Scratch, GuardByte, scratchBytes + GuardPixels);
    const bool read = readSkinPng(fileAtEnd(png, size), size, Pixels, pixelCapacity, Scratch, scratchBytes, image);
    for (size_t n = pixelCapacity; n < pixelCapacity + GuardPixels; ++n) {
        EXPECT_EQ(Pixels[n], GuardPixel) << "pixel " << n << " written past a capacity of " << pixelCapacity;
    }
    for (size_t n = scratchBytes; n < scratchBytes + GuardPixels; ++n) {
        EXPECT_EQ(Scratch[n], GuardByte) << "scratch byte " << n << " written past its size of " << scratchBytes;
    }
    return read;
}

bool readAmply(const FixtureBytes& png, SkinImage* image) {
    return readWith(png.bytes, png.size, LargestPicture, LargestScratch, image);
}

TEST(SkinPng, EveryGoodFileReadsAsPilReadsIt) {
    for (int n = 0; n < PngSampleCount; ++n) {
        const PngSample& sample = PngSamples[n];
        int width = 0, height = 0;
        ASSERT_TRUE(readSkinPngSize(sample.png.bytes, sample.png.size, &width, &height)) << sample.name;
        EXPECT_EQ(width, sample.width) << sample.name;
        EXPECT_EQ(height, sample.height) << sample.name;
        SkinImage image = {};
        ASSERT_TRUE(readWith(sample.png.bytes, sample.png.size, static_cast<size_t>(width) * height,
                             skinPngScratchBytes(width, height), &image))
            << sample.name << ", in buffers of its size";
        EXPECT_EQ(image.pixels, Pixels);
        EXPECT_EQ(image.width, sample.width);
        EXPECT_EQ(image.height, sample.height);
        int wrong = 0;
        for (int i = 0; i < width * height; ++i) {
            const uint8_t* rgb = sample.rgb.bytes + 3 * i;
            const uint32_t expected = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
            if (Pixels[i] != expected && wrong++ < 3) {
                ADD_FAILURE() << sample.name << ": pixel (" << i % width << ", " << i / width << ") is " << std::hex
                              << Pixels[i] << ", PIL reads " << expected;
            }
        }
        EXPECT_EQ(wrong, 0) << sample.name << ": pixels unlike PIL's reading";
    }
}

TEST(SkinPng, TheGoodFilesUseEveryFilterType) {
    unsigned used = 0;
    for (int n = 0; n < PngSampleCount; ++n) used |= PngSamples[n].filterTypes;
    EXPECT_EQ(used, EveryFilterType);
}

TEST(SkinPng, RefusesOtherKindsAndBrokenFiles) {
    for (int n = 0; n < PngRefusalCount; ++n) {
        const PngRefusal& refusal = PngRefusals[n];
        SkinImage image = {};
        EXPECT_FALSE(readAmply(refusal.png, &image)) << refusal.name;
    }
}

TEST(SkinPng, SizeRefusedForOtherKinds) {
    const char* otherKinds[] = {"palette", "RGB with alpha", "grey", "16-bit RGB", "interlaced", "width 0",
                                "width 8193", "not a PNG", "bad CRC of IHDR"};
    for (const char* name : otherKinds) {
        bool found = false;
        for (int n = 0; n < PngRefusalCount; ++n) {
            if (std::strcmp(PngRefusals[n].name, name) != 0) continue;
            found = true;
            int width = 0, height = 0;
            EXPECT_FALSE(readSkinPngSize(PngRefusals[n].png.bytes, PngRefusals[n].png.size, &width, &height))
                << name;
        }
        EXPECT_TRUE(found) << "no fixture file " << name;
    }
}

TEST(SkinPng, RefusesFilesCutShort) {
    for (int n = 0; n < PngSampleCount; ++n) {
        const PngSample& sample = PngSamples[n];
        const size_t size = sample.png.size;
        // In the signature, the header, the pixel data, the end chunk.
        const size_t cuts[] = {0, 7, 8, 20, 33, 40, size / 2, size - 13, size - 12, size - 5, size - 1};
        for (size_t kept : cuts) {
            if (kept >= size) continue;
            SkinImage image = {};
            EXPECT_FALSE(readAmply({sample.png.bytes, kept}, &image))
                << sample.name << ", cut to " << kept << " of " << size << " bytes";
        }
    }
}

TEST(SkinPng, RefusesBuffersOneShort) {
    for (int n = 0; n < PngSampleCount; ++n) {
        const PngSample& sample = PngSamples[n];
        const size_t pixels = static_cast<size_t>(sample.width) * sample.height;
        const size_t scratch = skinPngScratchBytes(sample.width, sample.height);
        SkinImage image = {};
        EXPECT_FALSE(readWith(sample.png.bytes, sample.png.size, pixels - 1, scratch, &image)) << sample.name;
        EXPECT_FALSE(readWith(sample.png.bytes, sample.png.size, pixels, scratch - 1, &image)) << sample.name;
    }
}

TEST(SkinPng, DamagedFilesStayInsideTheirBuffers) {
    constexpr int DamagesPerFile = 300;
    uint32_t draw = 54321;
    int refused = 0, tried = 0;
    for (int n = 0; n < PngSampleCount; ++n) {
        const PngSample& sample = PngSamples[n];
        const size_t size = sample.png.size;
        uint8_t* file = File + LargestFile - size;
        for (int d = 0; d < DamagesPerFile; ++d) {
            std::memcpy(file, sample.png.bytes, size);
            const size_t at = damageBytes(file, size, d, &draw);
            const size_t pixels = static_cast<size_t>(sample.width) * sample.height;
            for (size_t i = 0; i < pixels + GuardPixels; ++i) Pixels[i] = GuardPixel;
            const size_t scratch = skinPngScratchBytes(sample.width, sample.height);
            std::memset(Scratch, GuardByte, scratch + GuardPixels);
            SkinImage image = {};
            const bool read = readSkinPng(file, size, Pixels, pixels, Scratch, scratch, &image);
            for (size_t i = pixels; i < pixels + GuardPixels; ++i) {
                ASSERT_EQ(Pixels[i], GuardPixel) << sample.name << ", damage " << d << " at " << at;
            }
            for (size_t i = scratch; i < scratch + GuardPixels; ++i) {
                ASSERT_EQ(Scratch[i], GuardByte) << sample.name << ", damage " << d << " at " << at;
            }
            refused += read ? 0 : 1;
            ++tried;
        }
    }
    // Every chunk's CRC is checked, so hardly any damage passes.
    EXPECT_GT(refused, tried * 9 / 10);
}

}  // namespace
