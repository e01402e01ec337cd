// The pure decisions of the window shell: which zone a press lands on, what
// each key does, when the main loop's idle repaint is due, and which sound
// Back goes to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/hit_zone.h"
#include "shell/idle_repaint.h"
#include "shell/key_action.h"
#include "shell/sound_history.h"
#include "tests/key_action_names.h"

namespace {

const char* zoneName(HitZone zone) {
    switch (zone) {
    case ZoneClose: return "close";
    case ZoneNext: return "Next!";
    case ZonePlay: return "Play";
    case ZoneSave: return "save...";
    case ZoneDrag: return "drag";
    }
    return "?";
}

struct ZoneCase {
    unsigned x, y;
    HitZone expected;
};

// The edges of every face: each corner one pixel in and, diagonally and
// along both axes, one pixel out; the gaps of the control column between
// the faces; and presses whose position word is far outside the window.
const ZoneCase ZoneEdges[] = {
    // Close mark, x 373..390, y 11..26.
    {373, 11, ZoneClose}, {390, 11, ZoneClose}, {373, 26, ZoneClose}, {390, 26, ZoneClose},
    {372, 11, ZoneDrag},  {391, 11, ZoneDrag},  {373, 10, ZoneDrag},  {373, 27, ZoneDrag},
    {390, 10, ZoneDrag},  {391, 26, ZoneDrag},  {372, 26, ZoneDrag},  {390, 27, ZoneDrag},
    {372, 10, ZoneDrag},  {391, 27, ZoneDrag},  {381, 18, ZoneClose},
    // Next!, x 306..398, y 30..90: column 399 lies outside the outline.
    {306, 30, ZoneNext},  {398, 30, ZoneNext},  {306, 90, ZoneNext},  {398, 90, ZoneNext},
    {305, 30, ZoneDrag},  {306, 29, ZoneDrag},  {398, 29, ZoneDrag},  {399, 30, ZoneDrag},
    {305, 90, ZoneDrag},  {306, 91, ZoneDrag},  {399, 90, ZoneDrag},  {398, 91, ZoneDrag},
    {305, 29, ZoneDrag},  {400, 30, ZoneDrag},
    // Play, x 306..398, y 130..226.
    {306, 130, ZonePlay}, {398, 130, ZonePlay}, {306, 226, ZonePlay}, {398, 226, ZonePlay},
    {305, 130, ZoneDrag}, {306, 129, ZoneDrag}, {399, 130, ZoneDrag}, {398, 129, ZoneDrag},
    {305, 226, ZoneDrag}, {306, 227, ZoneDrag}, {399, 226, ZoneDrag}, {398, 227, ZoneDrag},
    // save..., x 307..391, y 232..254.
    {307, 232, ZoneSave}, {391, 232, ZoneSave}, {307, 254, ZoneSave}, {391, 254, ZoneSave},
    {306, 232, ZoneDrag}, {392, 240, ZoneDrag}, {307, 231, ZoneDrag}, {391, 231, ZoneDrag},
    {392, 232, ZoneDrag}, {306, 254, ZoneDrag}, {307, 255, ZoneDrag}, {391, 255, ZoneDrag},
    {392, 254, ZoneDrag},
    // The column between the faces: the lights and the grey strip.
    {306, 91, ZoneDrag},  {350, 110, ZoneDrag}, {399, 129, ZoneDrag}, {306, 227, ZoneDrag},
    {350, 229, ZoneDrag}, {391, 231, ZoneDrag},
    // The screen, the cabinet and the window's corners.
    {0, 0, ZoneDrag},     {150, 135, ZoneDrag}, {399, 299, ZoneDrag}, {0, 299, ZoneDrag},
    // Unsigned words: a press reported left of or above the window (a
    // negative coordinate) is a huge value and belongs to no face.
    {0xFFFFu, 30, ZoneDrag}, {306, 0xFFFFu, ZoneDrag}, {0xFFFFu, 0xFFFFu, ZoneDrag},
};

TEST(HitZone, EveryFaceEndsExactlyAtItsEdges) {
    for (const ZoneCase& c : ZoneEdges) {
        EXPECT_STREQ(zoneName(zoneAt(c.x, c.y)), zoneName(c.expected)) << "at (" << c.x << ", " << c.y << ")";
    }
}

// What one key does in each of the four ways it can come.
struct KeyRow {
    const char* name;
    unsigned key;
    KeyAction pressed;          // pressed on its own
    KeyAction held;             // repeating while held
    KeyAction withControl;      // pressed with Ctrl down
    KeyAction heldWithControl;  // repeating with Ctrl down
};

// The faces' keys, Back and the copy act on their first press; only Play
// and the copy again while held; Ctrl only where it belongs, and Backspace
// and Esc either way. The codes of the lower-case letters are other keys
// (F4, the keypad's 3 and decimal point), and a code is never cut to a byte.
const KeyRow KeyRows[] = {
    {"N", 'N', ActionNext, ActionNone, ActionNone, ActionNone},
    {"Space", KeySpace, ActionPlay, ActionPlay, ActionNone, ActionNone},
    {"Enter", KeyEnter, ActionPlay, ActionPlay, ActionNone, ActionNone},
    {"S", 'S', ActionNone, ActionNone, ActionSave, ActionNone},
    {"C", 'C', ActionNone, ActionNone, ActionCopy, ActionCopy},
    {"Backspace", KeyBackspace, ActionBack, ActionNone, ActionBack, ActionNone},
    {"Esc", KeyEscape, ActionClose, ActionNone, ActionClose, ActionNone},
    {"P", 'P', ActionNone, ActionNone, ActionNone, ActionNone},
    {"B", 'B', ActionNone, ActionNone, ActionNone, ActionNone},
    {"Tab", 0x09, ActionNone, ActionNone, ActionNone, ActionNone},
    {"F1", 0x70, ActionNone, ActionNone, ActionNone, ActionNone},
    {"F4, the code of s", 's', ActionNone, ActionNone, ActionNone, ActionNone},
    {"keypad 3, the code of c", 'c', ActionNone, ActionNone, ActionNone, ActionNone},
    {"keypad point, the code of n", 'n', ActionNone, ActionNone, ActionNone, ActionNone},
    {"no key", 0, ActionNone, ActionNone, ActionNone, ActionNone},
    {"N's code plus 256", 'N' + 0x100u, ActionNone, ActionNone, ActionNone, ActionNone},
    {"Space's code plus 256", KeySpace + 0x100u, ActionNone, ActionNone, ActionNone, ActionNone},
};

TEST(KeyAction, EachKeyDoesWhatItsFaceDoesOnlyWithTheRightControlAndRepeat) {
    for (const KeyRow& row : KeyRows) {
        const struct {
            bool control, repeat;
            KeyAction expected;
            const char* how;
        } ways[] = {
            {false, false, row.pressed, "pressed"},
            {false, true, row.held, "held"},
            {true, false, row.withControl, "pressed with Ctrl"},
            {true, true, row.heldWithControl, "held with Ctrl"},
        };
        for (const auto& way : ways) {
            EXPECT_STREQ(actionName(keyAction(row.key, way.control, way.repeat)), actionName(way.expected))
                << row.name << ", " << way.how;
        }
    }
}

struct TickCase {
    uint32_t now, lastTick;
    bool due;
    uint32_t waitMs;  // until the repaint is due, 0 when it is
};

const TickCase TickCases[] = {
    // Exactly 50 ms is not enough; the repaint needs more than 50.
    {1050, 1000, false, 1},
    {1051, 1000, true, 0},
    {1000, 1000, false, 51},
    {1001, 1000, false, 50},
    {5000, 1000, true, 0},
    // The loop starts with lastTick 0: due at once unless the counter
    // itself is still within the first 50 ms.
    {51, 0, true, 0},
    {50, 0, false, 1},
    {123456789, 0, true, 0},
    // Across the wrap of the 32-bit counter the elapsed time is what counts,
    // not which value is larger.
    {0x00000020u, 0xFFFFFFF0u, false, 3},  // 48 ms elapsed
    {0x00000022u, 0xFFFFFFF0u, false, 1},  // 50 ms
    {0x00000023u, 0xFFFFFFF0u, true, 0},   // 51 ms
    {0x00000000u, 0xFFFFFFCEu, false, 1},  // 50 ms, landing on 0
    {0x00000000u, 0xFFFFFFCDu, true, 0},   // 51 ms
    {0xFFFFFFFFu, 0xFFFFFFCDu, false, 1},  // 50 ms just below the wrap
    {0xFFFFFFFFu, 0xFFFFFFCCu, true, 0},   // 51 ms
    // Half the counter's range and more since the last repaint (the first
    // idle pass after 24.8 days of uptime, from lastTick 0) is long overdue.
    {0x7FFFFFFFu, 0x00000000u, true, 0},
    {0x80000000u, 0x00000000u, true, 0},
    {0x80000033u, 0x00000000u, true, 0},
    {0xFFFFFFFFu, 0x00000000u, true, 0},
    {0x00000000u, 0x80000000u, true, 0},
    {0x00000032u, 0x80000000u, true, 0},
};

TEST(IdleRepaint, DueOnlyAfterMoreThanFiftyMilliseconds) {
    for (const TickCase& c : TickCases) {
        EXPECT_EQ(idleRepaintDue(c.now, c.lastTick), c.due) << "now " << c.now << ", last " << c.lastTick;
    }
}

// The main loop waits this long: at its end the repaint is due, and not a
// millisecond before.
TEST(IdleRepaint, WaitEndsJustWhenTheRepaintIsDue) {
    for (const TickCase& c : TickCases) {
        EXPECT_EQ(idleRepaintWaitMs(c.now, c.lastTick), c.waitMs) << "now " << c.now << ", last " << c.lastTick;
        if (c.waitMs == 0) continue;
        EXPECT_FALSE(idleRepaintDue(c.now + c.waitMs - 1, c.lastTick)) << "now " << c.now << ", last " << c.lastTick;
        EXPECT_TRUE(idleRepaintDue(c.now + c.waitMs, c.lastTick)) << "now " << c.now << ", last " << c.lastTick;
    }
}

// Sound k (1 for the first Next!) is made from a state no index could be
// mistaken for, with all 32 bits in use.
uint32_t startOfSound(int k) { return 0x9E3779B9u * static_cast<uint32_t>(k) + 0x7F4A7C15u; }

struct HistoryCase {
    const char* name;
    // "N<k>": Next! k times; "B<k>": Back, which must go to sound k;
    // "B<k>..<j>": Back from sound k down to sound j, one press each;
    // "B-": Back, which must find nothing older.
    const char* steps;
};

const HistoryCase HistoryCases[] = {
    {"empty: before any Next! there is nothing to go back to", "B- B-"},
    {"one: the first sound is the oldest", "N1 B- B-"},
    {"a few, walked back to the oldest", "N3 B2 B1 B- B-"},
    {"full: all 32 sounds can be walked back to", "N32 B31..1 B-"},
    {"wrapped: only the last 32 of 40 are kept", "N40 B39..9 B-"},
    {"wrapped many times over", "N100 B99..69 B-"},
    {"Next! after Back adds a new sound after the newest", "N3 B2 N1 B3 B2 B1 B-"},
    {"Next! after walking a full ring to its oldest pushes that one out", "N32 B31..1 B- N1 B32..2 B-"},
    {"Back at the oldest leaves the oldest shown", "N2 B1 B- B- N1 B2 B1 B-"},
    {"Back, Next!, Back again, in a wrapped ring", "N35 B34 B33 N2 B36 B35..6 B-"},
};

TEST(SoundHistory, BackGoesToEachSoundMadeBeforeUntilTheOldestKept) {
    for (const HistoryCase& c : HistoryCases) {
        SoundHistory = SoundHistoryRecord{};  // as at start-up, before any Next!
        int made = 0;
        const char* at = c.steps;
        while (*at) {
            char* end = nullptr;
            if (*at == 'N') {
                const long times = std::strtol(at + 1, &end, 10);
                for (long i = 0; i < times; ++i) rememberSound(startOfSound(++made));
            } else if (at[1] == '-') {
                uint32_t start = 0xDEADBEEFu;
                const SoundHistoryRecord before = SoundHistory;
                EXPECT_FALSE(stepBackInHistory(&start)) << c.name << ": Back found a sound at the oldest";
                EXPECT_EQ(start, 0xDEADBEEFu) << c.name << ": Back at the oldest gave a start";
                EXPECT_EQ(std::memcmp(&before, &SoundHistory, sizeof before), 0) << c.name << ": Back at the oldest changed the history";
                end = const_cast<char*>(at + 2);
            } else {
                const long from = std::strtol(at + 1, &end, 10);
                long to = from;
                if (end[0] == '.' && end[1] == '.') to = std::strtol(end + 2, &end, 10);
                for (long k = from; k >= to; --k) {
                    uint32_t start = 0;
                    ASSERT_TRUE(stepBackInHistory(&start)) << c.name << ": no sound before, where sound " << k << " was";
                    EXPECT_EQ(start, startOfSound(static_cast<int>(k))) << c.name << ": Back went to the wrong sound, not " << k;
                }
            }
            while (*end == ' ') ++end;
            at = end;
        }
    }
}

}  // namespace
