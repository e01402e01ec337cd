#include "engine/wav_exporter.h"

#include <cstdio>

#include "engine/sample_generator.h"
#include "engine/wide_file.h"

namespace {

constexpr uint16_t PcmFormatTag = 1;
constexpr uint32_t FormatChunkSize = 16;
// What follows the RIFF size field: "WAVE", the format chunk and the data chunk's own header.
constexpr uint32_t RiffChunkSize = WavHeaderSize - 8 + WavDataSize;
// Not 32767: the file keeps a little headroom below full scale.
constexpr double FileFullScale = 32765.0;

// Each field write reports whether all its bytes went out, so one failed
// write anywhere in the file is never mistaken for a saved file.
bool putBytes(FILE* f, const char* bytes, int count) {
    return std::fwrite(bytes, 1, count, f) == static_cast<size_t>(count);
}

bool putU16(FILE* f, uint16_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return putBytes(f, bytes, 2);
}

bool putU32(FILE* f, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    return putBytes(f, bytes, 4);
}

bool putHeader(FILE* f) {
    bool ok = putBytes(f, "RIFF", 4);
    ok = ok && putU32(f, RiffChunkSize);
    ok = ok && putBytes(f, "WAVEfmt ", 8);
    ok = ok && putU32(f, FormatChunkSize);
    ok = ok && putU16(f, PcmFormatTag);
    ok = ok && putU16(f, WavChannels);
    ok = ok && putU32(f, SampleRate);
    ok = ok && putU32(f, SampleRate * WavFrameBytes);
    ok = ok && putU16(f, WavFrameBytes);
    ok = ok && putU16(f, WavBitsPerSample);
    ok = ok && putBytes(f, "data", 4);
    ok = ok && putU32(f, WavDataSize);
    return ok;
}

// The converted samples, kept like every other buffer of the program: each
// export rewrites them all before its one write.
int16_t FileSamples[SampleCount];
static_assert(sizeof FileSamples == WavDataSize, "one stored value per frame");

// The samples go out as native int16 values, which are little-endian on
// every target this program is built for.
bool putSamples(FILE* f) {
    for (int n = 0; n < SampleCount; ++n) FileSamples[n] = wavSampleValue(SampleBuffer[n]);
    return std::fwrite(FileSamples, WavFrameBytes, SampleCount, f) == static_cast<size_t>(SampleCount);
}

}  // namespace

int16_t wavSampleValue(double x) {
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    return static_cast<int16_t>(x * FileFullScale);
}

WavResult writeWavFile(const wchar_t* path) {
    FILE* f = openWideFile(path, L"wb");
    if (!f) return WavCannotOpen;
    // A device (nul, com1.wav, a full device) opens like a file, takes the
    // bytes or hangs on them, and keeps no sound: no file can be made there.
    if (!isDiskFile(f)) {
        std::fclose(f);
        return WavCannotOpen;
    }

    bool ok = putHeader(f);
    ok = ok && putSamples(f);
    // A full disk may only show when the buffered bytes are flushed at close.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) return WavWritten;

    // A file whose header promises WavDataSize bytes it does not hold would look
    // like a saved sound; better no file than a broken one.
    removeWideFile(path);
    return WavWriteFailed;
}
