#include "shell/skin_png.h"

#include <cstring>

#include "shell/skin_inflate.h"

namespace {

constexpr uint8_t Signature[] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
constexpr size_t SignatureSize = sizeof Signature;
constexpr size_t ChunkFrame = 12;  // the length, type and CRC around a chunk's data
constexpr size_t ChunkTypeSize = 4;
constexpr uint32_t LongestChunk = 0x7fffffff;
constexpr uint32_t HeaderChunkSize = 13;
constexpr int BytesPerPixel = 3;
// Set in a lower-case letter; in a chunk type's first letter it marks a
// chunk a reader may pass over.
constexpr uint8_t LowerCaseBit = 0x20;
constexpr uint32_t CrcPolynomial = 0xedb88320;  // CRC-32's, bits reversed

constexpr uint8_t EightBits = 8;  // the one bit depth read
constexpr uint8_t TrueColour = 2;  // the one colour type read: RGB, no alpha

enum FilterType { FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth };

// The row above the first: the filters read it as all zero. Never written,
// and not const: zero-filled data takes no room in the program file, where
// read-only data takes its whole size.
uint8_t NoRowAbove[BytesPerPixel * SkinPngLargestSide];

struct CrcTable {
    uint32_t entry[256];
};

constexpr CrcTable makeCrcTable() {
    CrcTable table = {};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? CrcPolynomial ^ (c >> 1) : c >> 1;
        table.entry[n] = c;
    }
    return table;
}

constexpr CrcTable Crc = makeCrcTable();

uint32_t crc32(const uint8_t* bytes, size_t size) {
    uint32_t c = 0xffffffffu;
    for (size_t n = 0; n < size; ++n) c = Crc.entry[(c ^ bytes[n]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

uint32_t bigEndian(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

struct Chunk {
    const uint8_t* type;
    const uint8_t* data;
    uint32_t size;
};

// The chunk that starts at byte at (at most size) of the file; false when
// it does not fit in the file, its type is no four letters, or its CRC is wrong.
bool readChunk(const uint8_t* png, size_t size, size_t at, Chunk* chunk) {
    if (size - at < ChunkFrame) return false;
    const uint32_t length = bigEndian(png + at);
    if (length > LongestChunk || length > size - at - ChunkFrame) return false;
    chunk->type = png + at + 4;
    chunk->data = chunk->type + ChunkTypeSize;
    chunk->size = length;
    for (size_t n = 0; n < ChunkTypeSize; ++n) {
        const uint8_t letter = chunk->type[n] | LowerCaseBit;
        if (letter < 'a' || letter > 'z') return false;
    }
    return crc32(chunk->type, ChunkTypeSize + length) == bigEndian(chunk->data + length);
}

bool isChunk(const Chunk& chunk, const char* type) { return std::memcmp(chunk.type, type, ChunkTypeSize) == 0; }

// The IDAT chunk right after the one whose data piece is, if there is one;
// context points to the end of the file, whose chunks readSkinPng has checked.
bool nextIdatPiece(void* context, InflatePiece* piece) {
    const uint8_t* fileEnd = *static_cast<const uint8_t**>(context);
    const uint8_t* chunk = piece->bytes + piece->size + 4;
    if (static_cast<size_t>(fileEnd - chunk) < ChunkFrame || std::memcmp(chunk + 4, "IDAT", ChunkTypeSize) != 0) {
        return false;
    }
    piece->bytes = chunk + 8;
    piece->size = bigEndian(chunk);
    return true;
}

// The first IDAT chunk, once every chunk up to IEND has been checked; false
// when a chunk is broken, IEND is missing, the IDAT chunks do not follow one
// another, or a chunk the reader must understand is one it does not.
bool findPixelData(const uint8_t* png, size_t size, Chunk* firstIdat) {
    enum { BeforeIdat, InIdat, AfterIdat } place = BeforeIdat;
    for (size_t at = SignatureSize + ChunkFrame + HeaderChunkSize;;) {
        Chunk chunk;
        if (!readChunk(png, size, at, &chunk)) return false;
        at += ChunkFrame + chunk.size;
        if (isChunk(chunk, "IEND")) return chunk.size == 0 && place != BeforeIdat;
        if (isChunk(chunk, "IDAT")) {
            if (place == AfterIdat) return false;
            if (place == BeforeIdat) *firstIdat = chunk;
            place = InIdat;
            continue;
        }
        if (place == InIdat) place = AfterIdat;
        // A palette is only a suggestion for an RGB picture.
        const bool critical = (chunk.type[0] & LowerCaseBit) == 0;
        if (critical && !(isChunk(chunk, "PLTE") && place == BeforeIdat)) return false;
    }
}

// Of the three neighbours, the one nearest the estimate left + above -
// aboveLeft; ties go to left, then to above.
uint8_t paethPredictor(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int leftDistance = estimate > left ? estimate - left : left - estimate;
    const int aboveDistance = estimate > above ? estimate - above : above - estimate;
    const int aboveLeftDistance = estimate > aboveLeft ? estimate - aboveLeft : aboveLeft - estimate;
    if (leftDistance <= aboveDistance && leftDistance <= aboveLeftDistance) return static_cast<uint8_t>(left);
    if (aboveDistance <= aboveLeftDistance) return static_cast<uint8_t>(above);
    return static_cast<uint8_t>(aboveLeft);
}

// Undoes the row's filter in place; above is the row over it, unfiltered.
bool unfilterRow(int filter, uint8_t* row, const uint8_t* above, size_t size) {
    const size_t first = BytesPerPixel;  // the first byte with a pixel to its left
    switch (filter) {
    case FilterNone: return true;
    case FilterSub:
        for (size_t n = first; n < size; ++n) row[n] += row[n - first];
        return true;
    case FilterUp:
        for (size_t n = 0; n < size; ++n) row[n] += above[n];
        return true;
    case FilterAverage:
        for (size_t n = 0; n < first; ++n) row[n] += above[n] >> 1;
        for (size_t n = first; n < size; ++n) row[n] += (row[n - first] + above[n]) >> 1;
        return true;
    case FilterPaeth:
        for (size_t n = 0; n < first; ++n) row[n] += above[n];
        for (size_t n = first; n < size; ++n) row[n] += paethPredictor(row[n - first], above[n], above[n - first]);
        return true;
    default: return false;
    }
}

}  // namespace

bool readSkinPngSize(const uint8_t* png, size_t size, int* width, int* height) {
    Chunk header;
    if (size < SignatureSize || std::memcmp(png, Signature, SignatureSize) != 0 ||
        !readChunk(png, size, SignatureSize, &header) || !isChunk(header, "IHDR") || header.size != HeaderChunkSize) {
        return false;
    }
    const uint32_t w = bigEndian(header.data), h = bigEndian(header.data + 4);
    const uint8_t bitDepth = header.data[8], colourType = header.data[9], compression = header.data[10],
                  filtering = header.data[11], interlace = header.data[12];
    if (w == 0 || h == 0 || w > SkinPngLargestSide || h > SkinPngLargestSide || bitDepth != EightBits ||
        colourType != TrueColour || compression != 0 || filtering != 0 || interlace != 0) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool readSkinPng(const uint8_t* png, size_t size, uint32_t* pixels, size_t pixelCapacity, uint8_t* scratch,
                 size_t scratchBytes, SkinImage* image) {
    int width = 0, height = 0;
    Chunk firstIdat = {};
    if (!readSkinPngSize(png, size, &width, &height) ||
        pixelCapacity < static_cast<size_t>(width) * static_cast<size_t>(height) ||
        scratchBytes < skinPngScratchBytes(width, height) || !findPixelData(png, size, &firstIdat)) {
        return false;
    }
    const size_t rowBytes = BytesPerPixel * static_cast<size_t>(width);
    const size_t filtered = skinPngScratchBytes(width, height);
    size_t written = 0;
    const uint8_t* fileEnd = png + size;
    if (!inflateZlibPieces({firstIdat.data, firstIdat.size}, nextIdatPiece, &fileEnd, scratch, filtered,
                           &written) ||
        written != filtered) {
        return false;
    }
    const uint8_t* above = NoRowAbove;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = scratch + y * (1 + rowBytes);
        uint8_t* bytes = row + 1;
        if (!unfilterRow(row[0], bytes, above, rowBytes)) return false;
        uint32_t* out = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x, bytes += BytesPerPixel) {
            out[x] = static_cast<uint32_t>(bytes[0]) << 16 | bytes[1] << 8 | bytes[2];
        }
        above = row + 1;
    }
    *image = {pixels, width, height};
    return true;
}
