// What a screen reader is told about the window, apart from the system: the
// children and where they lie, and the sound in words.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "shell/accessible_faces.h"
#include "shell/display_scale.h"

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
// 306..398 x 30..90, Play 306..398 x 130..226, save... 307..391 x 232..254,
// the close mark 373..390 x 11..26.
const ChildCase Children[] = {
    {1, "Next!", "N", ZoneNext, {406, 130, 93, 61}},
    {2, "Play", "Space", ZonePlay, {406, 230, 93, 97}},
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
        const ScreenBox box = childLocation(c.child, 100, 100, ModelDpi);
        EXPECT_EQ(box.left, c.atOrigin100.left) << c.name;
        EXPECT_EQ(box.top, c.atOrigin100.top) << c.name;
        EXPECT_EQ(box.width, c.atOrigin100.width) << c.name;
        EXPECT_EQ(box.height, c.atOrigin100.height) << c.name;
        // Moved with the window, never resized.
        const ScreenBox moved = childLocation(c.child, -37, 523, ModelDpi);
        EXPECT_EQ(moved.left, c.atOrigin100.left - 137) << c.name;
        EXPECT_EQ(moved.top, c.atOrigin100.top + 423) << c.name;
        EXPECT_EQ(moved.width, c.atOrigin100.width) << c.name;
        EXPECT_EQ(moved.height, c.atOrigin100.height) << c.name;
    }
}

TEST(AccessibleFaces, OnlyChildrenOneToFourExist) {
    for (long child : {0L, -1L, 5L, 0x7fffffffL}) {
        EXPECT_EQ(faceChild(child), nullptr) << "child " << child;
        const ScreenBox box = childLocation(child, 100, 100, ModelDpi);
        EXPECT_EQ(box.width | box.height | box.left | box.top, 0) << "child " << child;
    }
}

// On a scaled screen the boxes are the faces' blocks of screen pixels,
// worked out by hand: at 150 % Next! starts at 306 x 1.5 = 459 and ends
// before 399 x 1.5 = 598.5, rounded up; at 200 % every edge doubles.
struct ScaledBoxCase {
    unsigned dpi;
    long child;
    ScreenBox box;  // with the client area at (0, 0)
};

const ScaledBoxCase ScaledBoxes[] = {
    {144, 1, {459, 45, 140, 92}},
    {144, 4, {560, 17, 27, 24}},
    {192, 2, {612, 260, 186, 194}},
    {192, 3, {614, 464, 170, 46}},
    {120, 1, {383, 38, 116, 76}},
};

TEST(AccessibleFaces, OnAScaledScreenEachBoxIsItsFacesScreenPixels) {
    for (const ScaledBoxCase& c : ScaledBoxes) {
        const ScreenBox b = childLocation(c.child, 0, 0, c.dpi);
        EXPECT_EQ(b.left, c.box.left) << "child " << c.child << " at " << c.dpi << " DPI";
        EXPECT_EQ(b.top, c.box.top) << "child " << c.child << " at " << c.dpi << " DPI";
        EXPECT_EQ(b.width, c.box.width) << "child " << c.child << " at " << c.dpi << " DPI";
        EXPECT_EQ(b.height, c.box.height) << "child " << c.child << " at " << c.dpi << " DPI";
    }
}

// A reader's hit test and its location agree at every scale: every corner
// of a child's box is that child, and one pixel beyond each edge is not.
TEST(AccessibleFaces, HitTestingFindsEachChildExactlyInsideItsBox) {
    for (unsigned dpi : {72u, 96u, 110u, 120u, 144u, 192u, 288u, 480u}) {
        for (const ChildCase& c : Children) {
            const ScreenBox b = childLocation(c.child, 0, 0, dpi);
            const long right = b.left + b.width - 1, bottom = b.top + b.height - 1;
            const long inside[][2] = {{b.left, b.top}, {right, b.top}, {b.left, bottom}, {right, bottom}};
            for (const auto& p : inside) {
                EXPECT_EQ(childAt(p[0], p[1], dpi), c.child)
                    << c.name << " at (" << p[0] << ", " << p[1] << "), " << dpi << " DPI";
            }
            const long outside[][2] = {
                {b.left - 1, b.top}, {right + 1, bottom}, {b.left, b.top - 1}, {right, bottom + 1}};
            for (const auto& p : outside) {
                EXPECT_NE(childAt(p[0], p[1], dpi), c.child)
                    << c.name << " at (" << p[0] << ", " << p[1] << "), " << dpi << " DPI";
            }
        }
    }
    // The screen and the cabinet are the window itself.
    EXPECT_EQ(childAt(150, 135, ModelDpi), 0);
    EXPECT_EQ(childAt(300, 270, 192), 0);
    EXPECT_EQ(childAt(0, 0, ModelDpi), 0);
    EXPECT_EQ(childAt(0xFFFFu, 30, ModelDpi), 0);
}

struct SoundBoxCase {
    unsigned dpi;
    long originLeft, originTop;
    ScreenBox box;
};

// The sound is shown on the skin's screen, model pixels 30..290 x 35..225:
// at 150 % it starts at 30 x 1.5 = 45 and ends before 291 x 1.5 = 436.5,
// rounded up; at 200 % every edge doubles.
const SoundBoxCase SoundBoxes[] = {
    {96, 100, 100, {130, 135, 261, 191}},
    {96, -37, 523, {-7, 558, 261, 191}},
    {144, 0, 0, {45, 53, 392, 286}},
    {192, 10, 20, {70, 90, 522, 382}},
};

TEST(AccessibleFaces, TheSoundLiesOnTheScreenLeftOfTheFaces) {
    for (const SoundBoxCase& c : SoundBoxes) {
        const ScreenBox b = soundLocation(c.originLeft, c.originTop, c.dpi);
        EXPECT_EQ(b.left, c.box.left) << c.dpi << " DPI";
        EXPECT_EQ(b.top, c.box.top) << c.dpi << " DPI";
        EXPECT_EQ(b.width, c.box.width) << c.dpi << " DPI";
        EXPECT_EQ(b.height, c.box.height) << c.dpi << " DPI";
        // No face's press lands on it.
        for (long child = 1; child <= FaceChildCount; ++child) {
            const ScreenBox face = childLocation(child, c.originLeft, c.originTop, c.dpi);
            EXPECT_TRUE(face.left >= b.left + b.width || face.top >= b.top + b.height ||
                        face.left + face.width <= b.left || face.top + face.height <= b.top)
                << "face " << child << " at " << c.dpi << " DPI";
        }
    }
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
