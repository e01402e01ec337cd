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
    WavWritten,      // the whole file is on disk under the chosen name
    WavCannotOpen,   // the path could not be opened for writing, or names no disk file (a device); nothing changed
    WavWriteFailed,  // a write, the flush or the close failed; what was at the path before is there still
};

// Writes SampleBuffer to path (NUL-terminated UTF-16, as the save dialog gives it),
// creating or replacing the file. The sound goes to a new file beside it
// first, which takes the name only once it is whole on the disk.
WavResult writeWavFile(const wchar_t* path);

// The path of a file of the save's own beside path: in its folder, under a
// name no user's file has (attempt tells one from another, extension ends
// it). False where that path would be longer than a save may write to.
bool saveFileBeside(const wchar_t* path, unsigned attempt, const wchar_t* extension, wchar_t* out);

// Fills image[0 .. WavFileSize - 1] with the whole file SampleBuffer makes:
// what writeWavFile writes and what the clipboard is given.
void buildWavImage(unsigned char* image);

// One sample as the file stores it: clamped to -1..+1, times 32765, truncated.
int16_t wavSampleValue(double x);
