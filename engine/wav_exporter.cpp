#include "engine/wav_exporter.h"

#include <cstdio>
#include <new>

#include "engine/sample_generator.h"
#include "engine/wide_file.h"

namespace {

constexpr uint16_t PcmFormatTag = 1;
constexpr uint16_t MonoChannels = 1;
constexpr uint16_t BitsPerSample = 16;
constexpr uint16_t BytesPerFrame = MonoChannels * BitsPerSample / 8;
constexpr uint32_t FormatChunkSize = 16;
constexpr uint32_t RiffChunkSize = 36 + WavDataSize;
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
    ok = ok && putU16(f, MonoChannels);
    ok = ok && putU32(f, SampleRate);
    ok = ok && putU32(f, SampleRate * BytesPerFrame);
    ok = ok && putU16(f, BytesPerFrame);
    ok = ok && putU16(f, BitsPerSample);
    ok = ok && putBytes(f, "data", 4);
    ok = ok && putU32(f, WavDataSize);
    return ok;
}

// The samples go out as native int16 values, which are little-endian on
// every target this program is built for.
bool putSamples(FILE* f) {
    int16_t* values = new (std::nothrow) int16_t[SampleCount];
    if (!values) return false;
    for (int n = 0; n < SampleCount; ++n) values[n] = wavSampleValue(SampleBuffer[n]);
    const bool ok = std::fwrite(values, sizeof(int16_t), SampleCount, f) == static_cast<size_t>(SampleCount);
    delete[] values;
    return ok;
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

    // Only a file of our own is removed after a failure, never a device
    // that the user chose as the destination.
    const bool removable = isDiskFile(f);
    bool ok = putHeader(f);
    ok = ok && putSamples(f);
    // A full disk may only show when the buffered bytes are flushed at close.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) return WavWritten;

    // A file whose header promises 88200 bytes it does not hold would look
    // like a saved sound; better no file than a broken one.
    if (removable) removeWideFile(path);
    return WavWriteFailed;
}
