#include "shell/accessible_faces.h"

#include <cmath>

namespace {

const FaceChild FaceChildren[FaceChildCount] = {
    {ZoneNext, L"Next!", L"N"},
    {ZonePlay, L"Play", L"Space"},
    {ZoneSave, L"save...", L"Ctrl+S"},
    {ZoneClose, L"Close", L"Esc"},
};

// The skin's screen, in model pixels, inclusive: the trace and its axis lie
// within it.
constexpr FaceBounds SoundScreen = {30, 35, 290, 225};

constexpr double TwoPi = 6.283185307179586;

// Appends to a text that always keeps its terminating 0 within capacity.
struct TextSink {
    wchar_t* text;
    size_t capacity;
    size_t length;
};

void append(TextSink& sink, const wchar_t* part) {
    for (; *part && sink.length + 1 < sink.capacity; ++part) sink.text[sink.length++] = *part;
    if (sink.capacity) sink.text[sink.length] = 0;
}

void appendNumber(TextSink& sink, long value) {
    // Filled from its last digit backwards.
    wchar_t digits[24];
    wchar_t* first = digits + sizeof digits / sizeof digits[0] - 1;
    *first = 0;
    do {
        *--first = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value > 0);
    append(sink, first);
}

// Client bounds as a box on the screen, the client area starting at
// (originLeft, originTop).
ScreenBox screenBox(const FaceBounds& b, long originLeft, long originTop) {
    return {originLeft + static_cast<long>(b.left), originTop + static_cast<long>(b.top),
            static_cast<long>(b.right - b.left + 1), static_cast<long>(b.bottom - b.top + 1)};
}

}  // namespace

const FaceChild* faceChild(long child) {
    return child >= 1 && child <= FaceChildCount ? &FaceChildren[child - 1] : nullptr;
}

long childAt(unsigned x, unsigned y, unsigned dpi) {
    const HitZone zone = zoneAtClientPixel(x, y, dpi);
    for (long child = 1; child <= FaceChildCount; ++child) {
        if (FaceChildren[child - 1].face == zone) return child;
    }
    return 0;
}

ScreenBox childLocation(long child, long originLeft, long originTop, unsigned dpi) {
    const FaceChild* face = faceChild(child);
    if (!face) return {0, 0, 0, 0};
    return screenBox(clientFaceBounds(face->face, dpi), originLeft, originTop);
}

ScreenBox soundLocation(long originLeft, long originTop, unsigned dpi) {
    return screenBox(clientBounds(SoundScreen, dpi), originLeft, originTop);
}

size_t describeSound(const SampleGeneratorState& sound, wchar_t* text, size_t capacity) {
    TextSink sink = {text, capacity, 0};
    if (capacity) text[0] = 0;
    if (sound.pitchFactor <= 0.0) {
        append(sink, L"Silence");
        return sink.length;
    }
    const double hertz = sound.pitchFactor * PhaseStepPerPitch * SampleRate / TwoPi;
    append(sink, L"A ");
    appendNumber(sink, std::lround(hertz));
    append(sink, L" Hz tone with ");
    appendNumber(sink, std::lround(sound.noiseLevel * 100.0));
    append(sink, L"% noise");
    return sink.length;
}
