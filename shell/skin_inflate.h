// SkinInflate: the zlib stream a skin's PNG carries (a zlib header, deflate
// blocks stored, with fixed or with dynamic Huffman codes, and the Adler-32
// of what they make), inflated into a buffer the caller owns. Nothing is
// read or written outside the pieces and the buffer given, whatever the
// stream holds.
#pragma once
#include <cstddef>
#include <cstdint>

// One stretch of a stream that comes in several, as a PNG's IDAT chunks carry it.
struct InflatePiece {
    const uint8_t* bytes;
    size_t size;
};

// Replaces *piece with the stretch that follows it; false when none does.
using NextInflatePiece = bool (*)(void* context, InflatePiece* piece);

// Inflates the whole stream into output, which holds capacity bytes, and
// sets *written to the bytes it made. False, with output undefined, on any
// malformed stream, a wrong Adler-32, a stream that ends early or has bytes
// after its checksum, a preset dictionary, or more output than capacity.
bool inflateZlib(const uint8_t* stream, size_t size, uint8_t* output, size_t capacity, size_t* written);

// The same for a stream in pieces: first, then each one next gives (pieces
// may be empty, and a code may run across the end of one into the next).
bool inflateZlibPieces(InflatePiece first, NextInflatePiece next, void* context, uint8_t* output,
                       size_t capacity, size_t* written);
