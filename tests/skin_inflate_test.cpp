// Inflating the zlib streams a skin's PNG carries. Every stream of the
// fixtures (zlib's levels, strategies and flushes, and shapes zlib never
// writes) inflates to its data exactly, whole and cut into pieces anywhere;
// cut short, with a wrong checksum or header, or with too little room, it
// is refused. Each broken stream of the fixtures is refused while its twin
// without the fault is not, so the refusal is for that fault. And however a
// stream is damaged, inflate writes nothing past its buffer (and, under
// AddressSanitizer, reads nothing past the stream).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "shell/skin_inflate.h"
#include "tests/skin_damage.h"
#include "tests/skin_fixtures.h"

namespace {

constexpr size_t LargestData = 40000;    // bytes: more than any fixture inflates to
constexpr size_t LargestStream = 40000;  // bytes: longer than any fixture stream
constexpr size_t GuardBytes = 64;        // after the capacity, which inflate must leave as they were
constexpr uint8_t Guard = 0xa5;

// Zero bytes before the output, which the broken streams' checksums take
// the bytes before the start to be: a stream that reaches back past its
// start is then refused for that, not for its checksum.
constexpr size_t BytesBefore = 32768;  // as far back as a distance reaches
uint8_t Memory[BytesBefore + LargestData + GuardBytes];
uint8_t* const Output = Memory + BytesBefore;
uint8_t Stream[LargestStream];

// Where a copy of a stream ends exactly at the end of Stream, so that a read
// past it is a read past the array.
const uint8_t* streamAtEnd(const uint8_t* bytes, size_t size) {
    uint8_t* at = Stream + LargestStream - size;
    std::memmove(at, bytes, size);
    return at;
}

bool guardIntact(size_t capacity) {
    for (size_t n = capacity; n < capacity + GuardBytes; ++n) {
        if (Output[n] != Guard) return false;
    }
    return true;
}

// Inflates into Output with this capacity; a test fails when inflate wrote
// past the capacity or claims more than it.
bool inflateInto(const uint8_t* stream, size_t size, size_t capacity, size_t* written) {
    if (capacity > LargestData || size > LargestStream) {
        ADD_FAILURE() << "a fixture larger than the test's buffers";
        return false;
    }
    std::memset(Output, Guard, capacity + GuardBytes);
    *written = capacity + 1;
    const bool inflated = inflateZlib(streamAtEnd(stream, size), size, Output, capacity, written);
    EXPECT_TRUE(guardIntact(capacity)) << "inflate wrote past its capacity of " << capacity;
    if (inflated) {
        EXPECT_LE(*written, capacity);
    }
    return inflated;
}

bool inflatesTo(const uint8_t* stream, size_t size, const FixtureBytes& data, size_t capacity) {
    size_t written = 0;
    return inflateInto(stream, size, capacity, &written) && written == data.size &&
           std::memcmp(Output, data.bytes, data.size) == 0;
}

// A stream handed over in pieces whose sizes repeat a pattern, empty ones included.
struct CutStream {
    const uint8_t* bytes;
    size_t size;
    size_t handed;  // bytes handed over so far
    const size_t* pattern;
    int patternSize;
    int pieces;  // handed over so far
};

bool nextCut(void* context, InflatePiece* piece) {
    CutStream& cut = *static_cast<CutStream*>(context);
    if (cut.handed == cut.size) return false;
    const size_t want = cut.pattern[cut.pieces++ % cut.patternSize];
    const size_t take = want < cut.size - cut.handed ? want : cut.size - cut.handed;
    *piece = {cut.bytes + cut.handed, take};
    cut.handed += take;
    return true;
}

const size_t OneByte[] = {1};
const size_t MixedCuts[] = {0, 3, 1, 0, 0, 17, 2, 250, 5};
const size_t FewCuts[] = {4000};

TEST(InflateStream, EveryFixtureStreamInflatesToItsData) {
    for (int n = 0; n < InflateSampleCount; ++n) {
        const InflateSample& sample = InflateSamples[n];
        EXPECT_TRUE(inflatesTo(sample.stream.bytes, sample.stream.size, sample.data, sample.data.size))
            << sample.name << ", in a buffer of its size";
        EXPECT_TRUE(inflatesTo(sample.stream.bytes, sample.stream.size, sample.data, LargestData))
            << sample.name << ", in a larger buffer";
    }
}

TEST(InflateStream, InPiecesCutAnywhere) {
    const struct {
        const char* name;
        const size_t* pattern;
        int patternSize;
    } cuts[] = {{"one byte each", OneByte, 1}, {"mixed, with empty pieces", MixedCuts, 9}, {"4000 bytes", FewCuts, 1}};
    for (const auto& cutting : cuts) {
        for (int n = 0; n < InflateSampleCount; ++n) {
            const InflateSample& sample = InflateSamples[n];
            CutStream cut = {sample.stream.bytes, sample.stream.size, 0, cutting.pattern, cutting.patternSize, 0};
            InflatePiece first = {nullptr, 0};
            nextCut(&cut, &first);
            std::memset(Output, Guard, sample.data.size + GuardBytes);
            size_t written = 0;
            EXPECT_TRUE(inflateZlibPieces(first, nextCut, &cut, Output, sample.data.size, &written) &&
                        written == sample.data.size && std::memcmp(Output, sample.data.bytes, written) == 0)
                << sample.name << ", " << cutting.name;
            EXPECT_TRUE(guardIntact(sample.data.size)) << sample.name << ", " << cutting.name;
        }
    }
}

TEST(InflateStream, RefusedCutShort) {
    for (int n = 0; n < InflateSampleCount; ++n) {
        const InflateSample& sample = InflateSamples[n];
        const size_t size = sample.stream.size;
        const size_t cuts[] = {0, 1, 2, 3, size / 3, size / 2, size - 5, size - 4, size - 2, size - 1};
        for (size_t kept : cuts) {
            if (kept >= size) continue;
            size_t written = 0;
            EXPECT_FALSE(inflateInto(sample.stream.bytes, kept, LargestData, &written))
                << sample.name << ", cut to " << kept << " of " << size << " bytes";
        }
    }
}

TEST(InflateStream, RefusedWithAWrongChecksum) {
    for (int n = 0; n < InflateSampleCount; ++n) {
        const InflateSample& sample = InflateSamples[n];
        const size_t size = sample.stream.size;
        for (size_t at = size - 4; at < size; ++at) {
            for (uint8_t flip : {0x01, 0x80}) {
                std::memcpy(Stream, sample.stream.bytes, size);
                Stream[at] ^= flip;
                size_t written = 0;
                EXPECT_FALSE(inflateInto(Stream, size, LargestData, &written))
                    << sample.name << ", checksum byte " << at - (size - 4) << " ^ " << int(flip);
            }
        }
    }
}

TEST(InflateStream, RefusedWithBytesAfterTheChecksum) {
    for (int n = 0; n < InflateSampleCount; ++n) {
        const InflateSample& sample = InflateSamples[n];
        std::memcpy(Stream, sample.stream.bytes, sample.stream.size);
        Stream[sample.stream.size] = 0;
        size_t written = 0;
        EXPECT_FALSE(inflateInto(Stream, sample.stream.size + 1, LargestData, &written)) << sample.name;
    }
}

TEST(InflateStream, RefusedOneByteShortOfRoom) {
    for (int n = 0; n < InflateSampleCount; ++n) {
        const InflateSample& sample = InflateSamples[n];
        if (sample.data.size == 0) continue;
        size_t written = 0;
        EXPECT_FALSE(inflateInto(sample.stream.bytes, sample.stream.size, sample.data.size - 1, &written))
            << sample.name;
    }
}

const InflateSample& sampleNamed(const char* name) {
    for (int n = 0; n < InflateSampleCount; ++n) {
        if (std::strcmp(InflateSamples[n].name, name) == 0) return InflateSamples[n];
    }
    ADD_FAILURE() << "no fixture stream " << name;
    return InflateSamples[0];
}

// The two header bytes with their check (the second byte's low five bits)
// made to hold, so that only the field named is wrong.
void writeHeader(uint8_t method, uint8_t flags, uint8_t* header) {
    flags &= 0xe0;
    flags |= (31 - (method * 256 + flags) % 31) % 31;
    header[0] = method;
    header[1] = flags;
}

TEST(InflateStream, RefusedWithABadHeader) {
    const InflateSample& sample = sampleNamed("text, level 9");
    const size_t size = sample.stream.size;
    const uint8_t method = sample.stream.bytes[0], flags = sample.stream.bytes[1];
    const struct {
        const char* name;
        uint8_t method, flags;
        bool fixCheck;
        bool inflates;
    } headers[] = {
        {"as zlib wrote it", method, flags, false, true},
        {"the check rewritten, the same", method, flags, true, true},
        {"method 7", static_cast<uint8_t>((method & 0xf0) | 7), flags, true, false},
        {"method 15", static_cast<uint8_t>((method & 0xf0) | 15), flags, true, false},
        {"a window of 64 KiB", static_cast<uint8_t>(0x80 | (method & 0x0f)), flags, true, false},
        {"the check one off", method, static_cast<uint8_t>(flags ^ 1), false, false},
        {"a preset dictionary", method, static_cast<uint8_t>(flags | 0x20), true, false},
    };
    for (const auto& header : headers) {
        std::memcpy(Stream, sample.stream.bytes, size);
        if (header.fixCheck) {
            writeHeader(header.method, header.flags, Stream);
        } else {
            Stream[0] = header.method;
            Stream[1] = header.flags;
        }
        EXPECT_EQ(inflatesTo(Stream, size, sample.data, LargestData), header.inflates) << header.name;
    }
}

TEST(InflateFault, EachBrokenStreamRefusedAndItsTwinNot) {
    for (int n = 0; n < InflateFaultCount; ++n) {
        const InflateFault& fault = InflateFaults[n];
        EXPECT_TRUE(inflatesTo(fault.good.bytes, fault.good.size, fault.data, LargestData))
            << fault.name << ": the stream without the fault";
        size_t written = 0;
        EXPECT_FALSE(inflateInto(fault.broken.bytes, fault.broken.size, LargestData, &written)) << fault.name;
    }
}

TEST(InflateFault, DamagedStreamsStayInsideTheirBuffers) {
    constexpr int DamagesPerStream = 400;
    uint32_t draw = 12345;
    int refused = 0, tried = 0;
    for (int n = 0; n < InflateSampleCount; ++n) {
        const InflateSample& sample = InflateSamples[n];
        const size_t size = sample.stream.size;
        uint8_t* stream = Stream + LargestStream - size;
        for (int d = 0; d < DamagesPerStream; ++d) {
            std::memcpy(stream, sample.stream.bytes, size);
            const size_t at = damageBytes(stream, size, d, &draw);
            std::memset(Output, Guard, sample.data.size + GuardBytes);
            size_t written = 0;
            const bool inflated = inflateZlib(stream, size, Output, sample.data.size, &written);
            ASSERT_TRUE(guardIntact(sample.data.size)) << sample.name << ", damage " << d << " at " << at;
            if (inflated) {
                ASSERT_LE(written, sample.data.size) << sample.name;
            }
            refused += inflated ? 0 : 1;
            ++tried;
        }
    }
    // Most damage breaks the stream; the checksum catches what the codes do not.
    EXPECT_GT(refused, tried * 9 / 10);
}

}  // namespace
