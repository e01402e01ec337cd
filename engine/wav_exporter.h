// WavExporter: writes the current sound as a mono 16-bit 44100 Hz PCM WAV file.
#pragma once
#include <cstdint>

constexpr int WavHeaderSize = 44;             // bytes before the samples
constexpr int WavDataSize = 2 * 44100;        // bytes of samples: 44100 16-bit values
constexpr int WavFileSize = WavHeaderSize + WavDataSize;

enum WavResult {
    WavWritten,      // the whole file is on disk
    WavCannotOpen,   // the path could not be opened for writing; nothing changed
    WavWriteFailed,  // opened, but a write or the close failed; the partial file was removed
};

// Writes SampleBuffer to path (NUL-terminated UTF-16, as the save dialog gives it),
// creating or replacing the file.
WavResult writeWavFile(const wchar_t* path);

// One sample as the file stores it: clamped to -1..+1, times 32765, truncated.
int16_t wavSampleValue(double x);
