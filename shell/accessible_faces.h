// AccessibleFaces: what a screen reader is told about the window, apart from
// the system's part in telling it: the four faces as numbered children, where
// each lies, and the current sound in words.
#pragma once
#include <cstddef>

#include "engine/sample_generator.h"
#include "shell/hit_zone.h"

// Children 1..4 are Next!, Play and save... as they stand from top to bottom,
// then the close mark; 0 is the window itself.
constexpr long FaceChildCount = 4;

struct FaceChild {
    HitZone face;
    const wchar_t* name;      // what the face says
    const wchar_t* shortcut;  // the key that does what the face does
};

struct ScreenBox {
    long left, top, width, height;  // screen pixels
};

// Child 1..FaceChildCount; nullptr for any other number.
const FaceChild* faceChild(long child);

// The child under client pixel (x, y) on a screen of dpi: 1..4 on a face,
// 0 anywhere else.
long childAt(unsigned x, unsigned y, unsigned dpi);

// Where child 1..4 lies on a screen of dpi when the window's client area
// starts at (originLeft, originTop); all zero for any other number.
ScreenBox childLocation(long child, long originLeft, long originTop, unsigned dpi);

// Where the sound is shown, the television's screen, on a screen of dpi
// when the window's client area starts at (originLeft, originTop).
ScreenBox soundLocation(long originLeft, long originTop, unsigned dpi);

constexpr size_t SoundWordsCapacity = 64;  // room for any describeSound text

// The sound of these parameters in words, e.g. "A 98 Hz tone with 37% noise",
// or "Silence" while none has been generated (pitchFactor 0); always ends
// with a 0 within capacity. Returns the characters written before it.
size_t describeSound(const SampleGeneratorState& sound, wchar_t* text, size_t capacity);
