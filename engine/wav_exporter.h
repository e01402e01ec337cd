// WavExporter: the current sound as a mono 16-bit 44100 Hz PCM WAV file, on
// disk or as the same bytes in memory.
#pragma once
#include <cstdint>

#include "engine/sample_generator.h"

constexpr int WavChannels = 1;                                    // mono
constexpr int WavBitsPerSample = 16;                              // signed 16-bit PCM
constexpr int WavFrameBytes = WavChannels * WavBitsPerSample / 8;  // bytes of one sample frame
constexpr int WavHeaderSize = 44;                                 // bytes before the samples
constexpr int WavDataSize = SampleCount * WavFrameBytes;          // bytes of samples: one frame per sample
constexpr int WavFileSize = WavHeaderSize + WavDataSize;

enum WavResult {
    WavWritten,      // the whole file is on disk
    WavCannotOpen,   // the path could not be opened for writing, or names no disk file (a device); nothing changed
    WavWriteFailed,  // opened, but a write or the close failed; the partial file was removed
};

// Writes SampleBuffer to path (NUL-terminated UTF-16, as the save dialog gives it),
// creating or replacing the file.
WavResult writeWavFile(const wchar_t* path);

// Fills image[0 .. WavFileSize - 1] with the whole file SampleBuffer makes:
// what writeWavFile writes and what the clipboard is given.
void buildWavImage(unsigned char* image);

// One sample as the file stores it: clamped to -1..+1, times 32765, truncated.
int16_t wavSampleValue(double x);
