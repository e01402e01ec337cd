#include "engine/wav_exporter.h"

#include <cstddef>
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

// The save's own files beside the chosen one: "~zinnetar0.tmp" is the new
// sound until it takes the chosen name, "~zinnetar0.old" the name Windows
// may give the old file on the way. Each attempt tries the next number.
const wchar_t SaveFileStem[] = L"~zinnetar";
const wchar_t NewFileExtension[] = L"tmp";
const wchar_t SetAsideExtension[] = L"old";
// Names left by saves that never finished (the power went) are passed over.
constexpr unsigned NameAttempts = 100;
wchar_t NewFilePath[WidePathCapacity];
wchar_t SetAsidePath[WidePathCapacity];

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

// Counts every character, stores only those that fit before the terminator.
void putPathCharacter(wchar_t* out, int& used, wchar_t c) {
    if (used < WidePathCapacity - 1) out[used] = c;
    ++used;
}

bool writeImage(FILE* f) {
    const bool written = SaveFiles.write(FileImage, WavFileSize, f) == static_cast<size_t>(WavFileSize);
    return SaveFiles.finish(f) && written;
}

// The chosen file emptied and written over: a failed write costs what it
// held, and a file whose header promises WavDataSize bytes it does not hold
// would look like a saved sound, so it is removed.
WavResult writeInPlace(const wchar_t* path) {
    FILE* f = SaveFiles.overwrite(path);
    if (!f) return WavCannotOpen;
    if (writeImage(f)) return WavWritten;
    SaveFiles.remove(path);
    return WavWriteFailed;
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

bool saveFileBeside(const wchar_t* path, unsigned attempt, const wchar_t* extension, wchar_t* out) {
    int folderLength = 0;
    for (int i = 0; path[i]; ++i) {
        if (path[i] == L'/' || path[i] == L'\\' || path[i] == L':') folderLength = i + 1;
    }
    wchar_t number[12];
    int digits = 0;
    do {
        number[digits++] = static_cast<wchar_t>(L'0' + attempt % 10);
        attempt /= 10;
    } while (attempt);

    int used = 0;
    for (int i = 0; i < folderLength; ++i) putPathCharacter(out, used, path[i]);
    for (const wchar_t* c = SaveFileStem; *c; ++c) putPathCharacter(out, used, *c);
    while (digits) putPathCharacter(out, used, number[--digits]);
    putPathCharacter(out, used, L'.');
    for (const wchar_t* c = extension; *c; ++c) putPathCharacter(out, used, *c);
    if (used > WidePathCapacity - 1) return false;
    out[used] = L'\0';
    return true;
}

WavResult writeWavFile(const wchar_t* path) {
    const FileThere there = SaveFiles.examine(path);
    if (there == FileThere::Refused) return WavCannotOpen;
    buildWavImage(FileImage);

    FILE* f = nullptr;
    for (unsigned attempt = 0; !f; ++attempt) {
        // Only where no file can be made beside it is the chosen file
        // written as before the new file came first: a save that worked
        // then works still.
        if (attempt == NameAttempts) return writeInPlace(path);
        if (!saveFileBeside(path, attempt, NewFileExtension, NewFilePath) ||
            !saveFileBeside(path, attempt, SetAsideExtension, SetAsidePath)) {
            return writeInPlace(path);
        }
        if (SaveFiles.examine(SetAsidePath) != FileThere::Nothing) continue;
        const NewFileResult made = SaveFiles.create(NewFilePath, f);
        if (made == NewFileResult::Denied) return writeInPlace(path);
        if (made == NewFileResult::Failed) return WavCannotOpen;
    }
    if (!writeImage(f)) {
        SaveFiles.remove(NewFilePath);
        return WavWriteFailed;
    }

    if (there == FileThere::Nothing) {
        if (SaveFiles.move(NewFilePath, path)) return WavWritten;
        SaveFiles.remove(NewFilePath);
        return WavCannotOpen;
    }
    switch (SaveFiles.replace(path, NewFilePath, SetAsidePath)) {
    case ReplaceOutcome::Replaced:
        SaveFiles.remove(SetAsidePath);
        return WavWritten;
    case ReplaceOutcome::NothingReplaced:
        // The old file may be written but not replaced (it is held open
        // without leave to delete it, or its folder denies deleting).
        SaveFiles.remove(NewFilePath);
        return writeInPlace(path);
    case ReplaceOutcome::OldSetAside:
        // Should the old file not get its name back, it stays at the
        // set-aside name: kept, if not where the user left it.
        SaveFiles.move(SetAsidePath, path);
        SaveFiles.remove(NewFilePath);
        return WavWriteFailed;
    }
    return WavWriteFailed;
}
