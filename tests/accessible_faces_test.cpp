// What a screen reader is told about the window, apart from the system: the
// children and where they lie, and the sound in words.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "shell/accessible_faces.h"

namespace {

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

struct ChildCase {
    long child;
    const char* name;
    const char* shortcut;
    HitZone face;
    ScreenBox atOrigin100;  // where it lies with the client area at (100, 100)
};

// The faces' screen boxes follow from their inclusive client bounds: Next!
// 306..399 x 30..90, Play 306..399 x 130..226, save... 307..391 x 232..254,
// the close mark 373..390 x 11..26.
const ChildCase Children[] = {
    {1, "Next!", "N", ZoneNext, {406, 130, 94, 61}},
    {2, "Play", "Space", ZonePlay, {406, 230, 94, 97}},
    {3, "save...", "Ctrl+S", ZoneSave, {407, 332, 85, 23}},
    {4, "Close", "Esc", ZoneClose, {473, 111, 18, 16}},
};

TEST(AccessibleFaces, EachChildIsItsFaceWithItsNameKeyAndBox) {
    for (const ChildCase& c : Children) {
        const FaceChild* face = faceChild(c.child);
        ASSERT_NE(face, nullptr) << "child " << c.child;
        EXPECT_EQ(narrow(face->name), c.name) << "child " << c.child;
        EXPECT_EQ(narrow(face->shortcut), c.shortcut) << "child " << c.child;
        EXPECT_EQ(face->face, c.face) << "child " << c.child;
        const ScreenBox box = childLocation(c.child, 100, 100);
        EXPECT_EQ(box.left, c.atOrigin100.left) << c.name;
        EXPECT_EQ(box.top, c.atOrigin100.top) << c.name;
        EXPECT_EQ(box.width, c.atOrigin100.width) << c.name;
        EXPECT_EQ(box.height, c.atOrigin100.height) << c.name;
        // Moved with the window, never resized.
        const ScreenBox moved = childLocation(c.child, -37, 523);
        EXPECT_EQ(moved.left, c.atOrigin100.left - 137) << c.name;
        EXPECT_EQ(moved.top, c.atOrigin100.top + 423) << c.name;
        EXPECT_EQ(moved.width, c.atOrigin100.width) << c.name;
        EXPECT_EQ(moved.height, c.atOrigin100.height) << c.name;
    }
}

TEST(AccessibleFaces, OnlyChildrenOneToFourExist) {
    for (long child : {0L, -1L, 5L, 0x7fffffffL}) {
        EXPECT_EQ(faceChild(child), nullptr) << "child " << child;
        const ScreenBox box = childLocation(child, 100, 100);
        EXPECT_EQ(box.width | box.height | box.left | box.top, 0) << "child " << child;
    }
}

// A reader's hit test and its location agree: every corner of a child's box
// is that child, and one pixel beyond each edge is not.
TEST(AccessibleFaces, HitTestingFindsEachChildExactlyInsideItsBox) {
    for (const ChildCase& c : Children) {
        const ScreenBox b = childLocation(c.child, 0, 0);
        const long right = b.left + b.width - 1, bottom = b.top + b.height - 1;
        const long inside[][2] = {{b.left, b.top}, {right, b.top}, {b.left, bottom}, {right, bottom}};
        for (const auto& p : inside) {
            EXPECT_EQ(childAt(p[0], p[1]), c.child) << c.name << " at (" << p[0] << ", " << p[1] << ")";
        }
        const long outside[][2] = {{b.left - 1, b.top}, {right + 1, bottom}, {b.left, b.top - 1}, {right, bottom + 1}};
        for (const auto& p : outside) {
            EXPECT_NE(childAt(p[0], p[1]), c.child) << c.name << " at (" << p[0] << ", " << p[1] << ")";
        }
    }
    // The screen and the cabinet are the window itself.
    EXPECT_EQ(childAt(150, 135), 0);
    EXPECT_EQ(childAt(0, 0), 0);
    EXPECT_EQ(childAt(0xFFFFu, 30), 0);
}

struct WordsCase {
    double pitchFactor, noiseLevel;
    const char* words;
};

// The tone is pitchFactor * 0.01 radians per sample at 44100 per second:
// 70.19 Hz at pitchFactor 1, 140.37 at 2; both figures rounded to whole ones.
const WordsCase Words[] = {
    {0.0, 0.0, "Silence"},
    {0.0, 0.5, "Silence"},
    {1.0, 0.0, "A 70 Hz tone with 0% noise"},
    {1.396, 0.37, "A 98 Hz tone with 37% noise"},
    {1.999999, 0.999999, "A 140 Hz tone with 100% noise"},
    // 1.4178 gives 99.51 Hz, 1.4176 gives 99.50 less a little.
    {1.4178, 0.994, "A 100 Hz tone with 99% noise"},
    {1.4176, 0.996, "A 99 Hz tone with 100% noise"},
    {1.5, 0.375, "A 105 Hz tone with 38% noise"},
    {1.5, 0.0049, "A 105 Hz tone with 0% noise"},
};

TEST(AccessibleFaces, TheSoundInWords) {
    for (const WordsCase& c : Words) {
        wchar_t text[SoundWordsCapacity];
        const size_t length = describeSound({c.pitchFactor, c.noiseLevel}, text, SoundWordsCapacity);
        EXPECT_EQ(narrow(text), c.words) << c.pitchFactor << ", " << c.noiseLevel;
        EXPECT_EQ(length, std::wcslen(text)) << c.words;
    }
}

TEST(AccessibleFaces, WordsStopAtTheCapacityGivenAndStayTerminated) {
    for (size_t capacity : {size_t{1}, size_t{2}, size_t{8}, size_t{27}, size_t{28}}) {
        wchar_t text[32];
        for (wchar_t& c : text) c = L'#';
        const size_t length = describeSound({1.396, 0.37}, text, capacity);
        EXPECT_EQ(length, capacity - 1) << "capacity " << capacity;
        EXPECT_EQ(narrow(text), std::string("A 98 Hz tone with 37% noise").substr(0, capacity - 1));
        for (size_t i = capacity; i < 32; ++i) EXPECT_EQ(text[i], L'#') << "capacity " << capacity << " at " << i;
    }
}

}  // namespace
