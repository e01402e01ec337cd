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

// The file's bytes, kept like every other buffer of the program: each
// export rewrites them all before its one write.
unsigned char FileImage[WavFileSize];

// Every field is stored little-endian byte by byte, so the image is the
// same whatever the byte order of the machine that builds it.
unsigned char* putU16(unsigned char* at, uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
    return at + 2;
}

unsigned char* putU32(unsigned char* at, uint32_t v) {
    at = putU16(at, static_cast<uint16_t>(v & 0xFFFF));
    return putU16(at, static_cast<uint16_t>(v >> 16));
}

unsigned char* putTag(unsigned char* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(tag[i]);
    return at + 4;
}

}  // namespace

int16_t wavSampleValue(double x) {
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    return static_cast<int16_t>(x * FileFullScale);
}

void buildWavImage(unsigned char* image) {
    unsigned char* at = putTag(image, "RIFF");
    at = putU32(at, RiffChunkSize);
    at = putTag(at, "WAVE");
    at = putTag(at, "fmt ");
    at = putU32(at, FormatChunkSize);
    at = putU16(at, PcmFormatTag);
    at = putU16(at, WavChannels);
    at = putU32(at, SampleRate);
    at = putU32(at, SampleRate * WavFrameBytes);
    at = putU16(at, WavFrameBytes);
    at = putU16(at, WavBitsPerSample);
    at = putTag(at, "data");
    at = putU32(at, WavDataSize);
    for (int n = 0; n < SampleCount; ++n) at = putU16(at, static_cast<uint16_t>(wavSampleValue(SampleBuffer[n])));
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

    buildWavImage(FileImage);
    bool ok = std::fwrite(FileImage, 1, WavFileSize, f) == static_cast<size_t>(WavFileSize);
    // A full disk may only show when the buffered bytes are flushed at close.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) return WavWritten;

    // A file whose header promises WavDataSize bytes it does not hold would look
    // like a saved sound; better no file than a broken one.
    removeWideFile(path);
    return WavWriteFailed;
}
