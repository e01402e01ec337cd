#include "shell/skin_inflate.h"

namespace {

constexpr int LongestCode = 15;            // bits in the longest Huffman code a deflate block may use
constexpr int LiteralLengthSymbols = 288;  // 0-255 bytes, 256 end of block, 257-285 lengths, 286-287 never sent
constexpr int DistanceSymbols = 32;        // 0-29 distances, 30-31 never sent
constexpr int CodeLengthSymbols = 19;      // the code a dynamic block sends its code lengths in
constexpr int EndOfBlock = 256;
constexpr int FirstLengthSymbol = 257;
constexpr int LengthSymbolsUsed = 29;
constexpr int DistanceSymbolsUsed = 30;
constexpr int MostLiteralLengthsSent = 286;
constexpr uint32_t DeflateMethod = 8;          // the zlib header's compression method
constexpr uint32_t LargestWindowCode = 7;      // the header's window size, 2^(8 + code) bytes: 32 KiB
constexpr uint32_t PresetDictionaryFlag = 0x20;
constexpr uint32_t HeaderCheckDivisor = 31;    // the two header bytes, read as one number, are a multiple of it
constexpr uint32_t AdlerModulus = 65521;
// The most bytes Adler-32's second sum can take before it must be reduced,
// so that it never overflows 32 bits.
constexpr uint32_t AdlerRun = 5552;

// The lengths and distances symbols 257-285 and 0-29 stand for: the
// least, and how many extra bits follow to add to it.
const uint16_t LengthBase[LengthSymbolsUsed] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LengthExtraBits[LengthSymbolsUsed] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DistanceBase[DistanceSymbolsUsed] = {
    1,   2,   3,   4,   5,   7,   9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistanceExtraBits[DistanceSymbolsUsed] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
enum BlockType { StoredBlock, FixedCodesBlock, DynamicCodesBlock };

// The code-length symbols above 15, which repeat a length.
enum LengthRepeat { RepeatPrevious = 16, RepeatZeros = 17, RepeatManyZeros = 18 };

// The order in which a dynamic block sends the lengths of its code-length code.
const uint8_t CodeLengthOrder[CodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: how many codes each length has, and the symbols
// in the order of their codes (shorter first, then by symbol).
struct HuffmanCode {
    uint16_t lengthCount[LongestCode + 1];
    uint16_t symbols[LiteralLengthSymbols];
};

// The code whose symbols 0..count - 1 have these lengths (0: not used).
// False when it is over-subscribed, or incomplete where the stream may not
// leave it so: a block's codes may be incomplete only as one code of one
// bit or none at all, and the code-length code never.
constexpr bool buildCode(const uint8_t* lengths, int count, HuffmanCode* code, bool mustBeComplete) {
    for (int length = 0; length <= LongestCode; ++length) code->lengthCount[length] = 0;
    for (int symbol = 0; symbol < count; ++symbol) ++code->lengthCount[lengths[symbol]];
    int unused = 1;  // codes of the current length still free
    for (int length = 1; length <= LongestCode; ++length) {
        unused = unused * 2 - code->lengthCount[length];
        if (unused < 0) return false;
    }
    const int used = count - code->lengthCount[0];
    if (unused > 0 && (mustBeComplete || !(used == 0 || (used == 1 && code->lengthCount[1] == 1)))) return false;
    uint16_t next[LongestCode + 1] = {};
    for (int length = 1; length < LongestCode; ++length) next[length + 1] = next[length] + code->lengthCount[length];
    for (int symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0) code->symbols[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    }
    return true;
}

constexpr HuffmanCode fixedLiteralLengthCode() {
    uint8_t lengths[LiteralLengthSymbols] = {};
    for (int symbol = 0; symbol < LiteralLengthSymbols; ++symbol) {
        lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    HuffmanCode code = {};
    buildCode(lengths, LiteralLengthSymbols, &code, true);
    return code;
}

constexpr HuffmanCode fixedDistanceCode() {
    uint8_t lengths[DistanceSymbols] = {};
    for (uint8_t& length : lengths) length = 5;
    HuffmanCode code = {};
    buildCode(lengths, DistanceSymbols, &code, true);
    return code;
}

constexpr HuffmanCode FixedLiteralLengths = fixedLiteralLengthCode();
constexpr HuffmanCode FixedDistances = fixedDistanceCode();

struct BitSource {
    InflatePiece piece;
    size_t at;  // the next byte of piece
    NextInflatePiece next;
    void* context;
    uint32_t bits;  // taken from the stream and not used yet, the first in bit 0
    int bitCount;
    bool ranOut;  // the stream ended before a byte that was wanted
};

bool noPieceAfter(void*, InflatePiece*) { return false; }

// The next byte of the stream, from whichever piece holds it; 0 once the
// stream has run out.
uint32_t takeByte(BitSource& source) {
    while (source.at == source.piece.size) {
        if (source.ranOut || !source.next(source.context, &source.piece)) {
            source.ranOut = true;
            return 0;
        }
        source.at = 0;
    }
    return source.piece.bytes[source.at++];
}

// The next count (0..16) bits, the first of them in bit 0.
uint32_t takeBits(BitSource& source, int count) {
    while (source.bitCount < count) {
        source.bits |= takeByte(source) << source.bitCount;
        source.bitCount += 8;
    }
    const uint32_t value = source.bits & ((1u << count) - 1);
    source.bits >>= count;
    source.bitCount -= count;
    return value;
}

void skipToByte(BitSource& source) { takeBits(source, source.bitCount % 8); }

// The next symbol in code, whose codes come first bit first; -1 for bits
// that are no code of it.
int decodeSymbol(BitSource& source, const HuffmanCode& code) {
    int bits = 0;   // the bits read so far, as a code of the current length
    int first = 0;  // the first code of the current length
    int index = 0;  // where the symbol of that first code stands in code.symbols
    for (int length = 1; length <= LongestCode; ++length) {
        bits |= static_cast<int>(takeBits(source, 1));
        const int count = code.lengthCount[length];
        if (bits < first + count) return code.symbols[index + bits - first];
        index += count;
        first = (first + count) << 1;
        bits <<= 1;
    }
    return -1;
}

struct Output {
    uint8_t* bytes;
    size_t capacity;
    size_t written;
};

bool inflateStoredBlock(BitSource& source, Output& out) {
    skipToByte(source);
    const uint32_t length = takeBits(source, 16);
    const uint32_t complement = takeBits(source, 16);
    if (source.ranOut || (length ^ 0xffffu) != complement || length > out.capacity - out.written) return false;
    for (uint32_t n = 0; n < length; ++n) out.bytes[out.written++] = static_cast<uint8_t>(takeBits(source, 8));
    return !source.ranOut;
}

bool inflateCodedBlock(BitSource& source, Output& out, const HuffmanCode& literalLengths,
                       const HuffmanCode& distances) {
    for (;;) {
        const int symbol = decodeSymbol(source, literalLengths);
        if (source.ranOut || symbol < 0) return false;
        if (symbol < EndOfBlock) {
            if (out.written == out.capacity) return false;
            out.bytes[out.written++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == EndOfBlock) return true;
        const int lengthIndex = symbol - FirstLengthSymbol;
        if (lengthIndex >= LengthSymbolsUsed) return false;
        const size_t length = LengthBase[lengthIndex] + takeBits(source, LengthExtraBits[lengthIndex]);
        const int distanceIndex = decodeSymbol(source, distances);
        if (distanceIndex < 0 || distanceIndex >= DistanceSymbolsUsed) return false;
        const size_t distance = DistanceBase[distanceIndex] + takeBits(source, DistanceExtraBits[distanceIndex]);
        if (source.ranOut || distance > out.written || length > out.capacity - out.written) return false;
        // Byte by byte, since a match may overlap the bytes it makes.
        uint8_t* to = out.bytes + out.written;
        const uint8_t* from = to - distance;
        for (size_t n = 0; n < length; ++n) to[n] = from[n];
        out.written += length;
    }
}

bool readDynamicCodes(BitSource& source, HuffmanCode* literalLengths, HuffmanCode* distances) {
    const int literalLengthCount = static_cast<int>(takeBits(source, 5)) + FirstLengthSymbol;
    const int distanceCount = static_cast<int>(takeBits(source, 5)) + 1;
    const int codeLengthCount = static_cast<int>(takeBits(source, 4)) + 4;
    if (literalLengthCount > MostLiteralLengthsSent || distanceCount > DistanceSymbolsUsed) return false;
    uint8_t codeLengthLengths[CodeLengthSymbols] = {};
    for (int n = 0; n < codeLengthCount; ++n) codeLengthLengths[CodeLengthOrder[n]] = takeBits(source, 3);
    HuffmanCode codeLengthCode;
    if (source.ranOut || !buildCode(codeLengthLengths, CodeLengthSymbols, &codeLengthCode, true)) return false;

    // The lengths of both codes come as one sequence; a repeat may run from one into the other.
    uint8_t lengths[MostLiteralLengthsSent + DistanceSymbolsUsed] = {};
    const int total = literalLengthCount + distanceCount;
    for (int n = 0; n < total;) {
        const int symbol = decodeSymbol(source, codeLengthCode);
        if (source.ranOut || symbol < 0) return false;
        if (symbol < RepeatPrevious) {
            lengths[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        int repeat = 0;
        if (symbol == RepeatPrevious) {
            if (n == 0) return false;
            value = lengths[n - 1];
            repeat = 3 + static_cast<int>(takeBits(source, 2));
        } else if (symbol == RepeatZeros) {
            repeat = 3 + static_cast<int>(takeBits(source, 3));
        } else {
            repeat = 11 + static_cast<int>(takeBits(source, 7));
        }
        if (source.ranOut || repeat > total - n) return false;
        while (repeat-- > 0) lengths[n++] = value;
    }
    // A code without end-of-block passes: its block cannot end, so the stream is refused when it runs out.
    return buildCode(lengths, literalLengthCount, literalLengths, false) &&
           buildCode(lengths + literalLengthCount, distanceCount, distances, false);
}

bool inflateBlock(BitSource& source, Output& out, uint32_t type) {
    switch (type) {
    case StoredBlock: return inflateStoredBlock(source, out);
    case FixedCodesBlock: return inflateCodedBlock(source, out, FixedLiteralLengths, FixedDistances);
    case DynamicCodesBlock: {
        HuffmanCode literalLengths, distances;
        return readDynamicCodes(source, &literalLengths, &distances) &&
               inflateCodedBlock(source, out, literalLengths, distances);
    }
    default: return false;
    }
}

uint32_t adler32(const uint8_t* bytes, size_t size) {
    uint32_t sum = 1, sumOfSums = 0;
    while (size > 0) {
        size_t run = size < AdlerRun ? size : AdlerRun;
        size -= run;
        while (run-- > 0) {
            sum += *bytes++;
            sumOfSums += sum;
        }
        sum %= AdlerModulus;
        sumOfSums %= AdlerModulus;
    }
    return sumOfSums << 16 | sum;
}

}  // namespace

bool inflateZlib(const uint8_t* stream, size_t size, uint8_t* output, size_t capacity, size_t* written) {
    return inflateZlibPieces({stream, size}, noPieceAfter, nullptr, output, capacity, written);
}

bool inflateZlibPieces(InflatePiece first, NextInflatePiece next, void* context, uint8_t* output,
                       size_t capacity, size_t* written) {
    BitSource source = {first, 0, next, context, 0, 0, false};
    Output out = {output, capacity, 0};
    const uint32_t method = takeBits(source, 8), flags = takeBits(source, 8);
    if (source.ranOut || (method & 0x0f) != DeflateMethod || (method >> 4) > LargestWindowCode ||
        (method << 8 | flags) % HeaderCheckDivisor != 0 || (flags & PresetDictionaryFlag) != 0) {
        return false;
    }
    for (bool last = false; !last;) {
        last = takeBits(source, 1) != 0;
        if (!inflateBlock(source, out, takeBits(source, 2))) return false;
    }
    skipToByte(source);
    uint32_t checksum = 0;
    for (int n = 0; n < 4; ++n) checksum = checksum << 8 | takeBits(source, 8);
    if (source.ranOut || checksum != adler32(output, out.written)) return false;
    // The checksum ends the stream: no byte may follow it in any piece.
    while (source.at == source.piece.size) {
        if (!next(context, &source.piece)) {
            *written = out.written;
            return true;
        }
        source.at = 0;
    }
    return false;
}
