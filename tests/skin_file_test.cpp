// The larger skins as the program reads them (Windows Imaging Component,
// through makeScaledSkin at the DPI each is painted for) against PIL's
// reading of the same files, row by row; a larger skin damaged in the
// program's own resources gives way to the 1x skin grown; and the reader
// refuses what it cannot read or has no room for.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "resources/resource_ids.h"
#include "shell/display_scale.h"
#include "shell/scaled_skin.h"
#include "shell/skin_file.h"
#include "shell/skin_resample.h"
#include "tests/skin_damage.h"
#include "tests/skin_file_pixels.h"

namespace {

constexpr int ModelWidth = 400, ModelHeight = 273;
constexpr int LargestWidth = 1200, LargestHeight = 819;
constexpr size_t LargestPixels = static_cast<size_t>(LargestWidth) * LargestHeight;
constexpr int ReportedRows = 5;
constexpr uint32_t DamageSeed = 30;
constexpr int ZeroedRun = 2;  // skin_damage's kind: a run of bytes zeroed

uint32_t Pixels[LargestPixels];
uint32_t Expected[LargestPixels];
uint32_t ModelPixels[ModelWidth * ModelHeight];
uint8_t KeptBytes[1 << 20];  // a resource's bytes as they were before the damage

uint64_t rowDigest(const uint32_t* row, int width) {
    uint64_t digest = 0xCBF29CE484222325u;
    for (int x = 0; x < width; ++x) {
        for (int shift = 0; shift <= 16; shift += 8) digest = (digest ^ (row[x] >> shift & 0xFF)) * 0x100000001B3u;
    }
    return digest;
}

BITMAPINFO topDownFormat(int width, int height) {
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    return format;
}

// A bitmap's pixels, top row first; false when it is not width x height.
bool readBitmap(HBITMAP bitmap, int width, int height, uint32_t* into) {
    BITMAP shape = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof shape, &shape) || shape.bmWidth != width || shape.bmHeight != height)
        return false;
    const HDC surface = CreateCompatibleDC(nullptr);
    BITMAPINFO format = topDownFormat(width, height);
    const int rows = GetDIBits(surface, bitmap, 0, height, into, &format, DIB_RGB_COLORS);
    DeleteDC(surface);
    return rows == height;
}

// The program's resource bytes, writable for the test's damage.
struct ResourceBytes {
    uint8_t* bytes;
    DWORD size;
};
ResourceBytes writableResource(int resource) {
    const HMODULE program = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(10));
    const HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    ResourceBytes r = {loaded ? static_cast<uint8_t*>(LockResource(loaded)) : nullptr,
                       found ? SizeofResource(program, found) : 0};
    DWORD previous = 0;
    if (!r.bytes || r.size > sizeof KeptBytes || !VirtualProtect(r.bytes, r.size, PAGE_READWRITE, &previous))
        return {nullptr, 0};
    return r;
}

class Com : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
};
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new Com);

}  // namespace

// Each larger skin the program carries, shown on the screen it is painted
// for, is PIL's reading of its file pixel for pixel.
TEST(SkinFile, EachCarriedSkinShowsAsPilReadsIt) {
    ASSERT_GT(PilSkinCount, 0);
    const HDC screen = CreateCompatibleDC(nullptr);
    for (int i = 0; i < PilSkinCount; ++i) {
        const PilSkin& skin = PilSkins[i];
        const HBITMAP shown = makeScaledSkin(GetModuleHandleW(nullptr), screen, skin.dpi);
        ASSERT_TRUE(readBitmap(shown, skin.width, skin.height, Pixels)) << skin.file << ": no bitmap of its size";
        DeleteObject(shown);
        int differing = 0;
        for (int y = 0; y < skin.height; ++y) {
            if (rowDigest(Pixels + static_cast<size_t>(y) * skin.width, skin.width) != skin.rows[y] &&
                ++differing <= ReportedRows) {
                ADD_FAILURE() << skin.file << ": row " << y << " differs from PIL's";
            }
        }
        EXPECT_EQ(differing, 0) << skin.file << ": rows that differ from PIL's";
    }
    DeleteDC(screen);
}

// A 2x skin that will not decode is not shown at all: the 2x screen gets
// the 1x skin grown, as the program carried it.
TEST(SkinFile, ADamagedLargerSkinGivesWayToTheOneXGrown) {
    const ResourceBytes file = writableResource(SKIN_200_RESOURCE);
    ASSERT_NE(file.bytes, nullptr) << "the 2x skin's resource could not be made writable";
    std::memcpy(KeptBytes, file.bytes, file.size);
    uint32_t state = DamageSeed;
    damageBytes(file.bytes, file.size, ZeroedRun, &state);

    SkinImage unread = {};
    EXPECT_FALSE(readSkinFile(GetModuleHandleW(nullptr), SKIN_200_RESOURCE, Pixels, LargestPixels, &unread))
        << "the damaged file was read";
    const HDC screen = CreateCompatibleDC(nullptr);
    const HBITMAP shown = makeScaledSkin(GetModuleHandleW(nullptr), screen, 192);
    std::memcpy(file.bytes, KeptBytes, file.size);

    const HBITMAP model = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SKIN_BITMAP_RESOURCE));
    ASSERT_TRUE(readBitmap(model, ModelWidth, ModelHeight, ModelPixels));
    DeleteObject(model);
    SkinImage grown = {Expected, 800, 546};
    ASSERT_TRUE(resampleSkin({ModelPixels, ModelWidth, ModelHeight}, &grown));
    ASSERT_TRUE(readBitmap(shown, 800, 546, Pixels)) << "no 800 x 546 bitmap for 192 DPI";
    DeleteObject(shown);
    DeleteDC(screen);
    int differing = 0;
    for (int n = 0; n < 800 * 546; ++n) differing += (Pixels[n] & 0xFFFFFF) != (Expected[n] & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << "pixels that are not the 1x skin grown";
}

struct Refusal {
    const char* name;
    int resource;
    size_t room;  // pixels the reader is given
};

TEST(SkinFile, RefusesWhatItCannotReadOrHasNoRoomFor) {
    const Refusal Refusals[] = {
        {"a resource the program lacks", 999, LargestPixels},
        {"the 1x bitmap, which is no raw-data file", SKIN_BITMAP_RESOURCE, LargestPixels},
        {"the 2x skin with room for one pixel fewer", SKIN_200_RESOURCE, 800 * 546 - 1},
    };
    for (const Refusal& r : Refusals) {
        SkinImage skin = {};
        EXPECT_FALSE(readSkinFile(GetModuleHandleW(nullptr), r.resource, Pixels, r.room, &skin)) << r.name;
    }
    SkinImage skin = {};
    EXPECT_TRUE(readSkinFile(GetModuleHandleW(nullptr), SKIN_200_RESOURCE, Pixels, 800 * 546, &skin))
        << "the 2x skin with just the room it needs";
    EXPECT_EQ(skin.width, 800);
    EXPECT_EQ(skin.height, 546);
}
