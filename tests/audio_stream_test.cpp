// The looping buffer's quarters: which one a fill rewrites, a play heard
// from the sound's second sample to its last and then silence, restarts,
// and the value sent for each sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "audio/playback_stream.h"
#include "engine/sample_generator.h"
#include "tests/audio_test_sound.h"

namespace {

constexpr int16_t Untouched = 0x5A5A;  // a value no fill of the marked sound writes

class PlaybackStream : public ::testing::Test {
protected:
    void SetUp() override {
        resetStream();
        fillMarkedSound();
    }

    // Frame i of quarter q, after checking that both channels agree.
    static int16_t frame(int q, int i) {
        const int16_t* f = StreamRing + 2 * (QuarterFrames * q + i);
        EXPECT_EQ(f[0], f[1]) << "channels differ in quarter " << q << " frame " << i;
        return f[0];
    }

    static void markRing() {
        for (int16_t& v : StreamRing) v = Untouched;
    }
};

struct QuarterCase {
    uint32_t bytePosition;
    int quarter;
};

void PrintTo(const QuarterCase& c, std::ostream* os) { *os << "byte " << c.bytePosition << " -> quarter " << c.quarter; }

class QuarterToFill : public ::testing::TestWithParam<QuarterCase> {};

TEST_P(QuarterToFill, NamesTheQuarterTheDeviceHasJustLeft) {
    EXPECT_EQ(quarterToFill(GetParam().bytePosition), GetParam().quarter) << "position " << GetParam().bytePosition;
}

// The first and last byte of every quarter, in the first lap, the second,
// and a lap far into the 32-bit count.
constexpr uint32_t FarLap = 100000u * RingBytes;
INSTANTIATE_TEST_SUITE_P(
    AcrossTheRing, QuarterToFill,
    ::testing::Values(QuarterCase{0, 3}, QuarterCase{3, 3}, QuarterCase{7999, 3}, QuarterCase{8000, 0},
                      QuarterCase{15999, 0}, QuarterCase{16000, 1}, QuarterCase{23999, 1}, QuarterCase{24000, 2},
                      QuarterCase{31999, 2}, QuarterCase{32000, 3}, QuarterCase{39999, 3}, QuarterCase{40000, 0},
                      QuarterCase{63999, 2}, QuarterCase{64000, 3}, QuarterCase{FarLap, 3},
                      QuarterCase{FarLap + 7999, 3}, QuarterCase{FarLap + 8000, 0}, QuarterCase{FarLap + 16000, 1},
                      QuarterCase{FarLap + 24000, 2}, QuarterCase{FarLap + 31999, 2}));

TEST_F(PlaybackStream, FirstFillAfterStartBeginsWithTheSecondSample) {
    startPlayback();
    fillQuarter(2);
    for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(2, i), markedValue(1 + i)) << "frame " << i;
    EXPECT_TRUE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, QuarterFrames);

    fillQuarter(3);
    for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(3, i), markedValue(1 + QuarterFrames + i)) << "frame " << i;
    EXPECT_EQ(PlaybackState.place.cursor, 2 * QuarterFrames);
}

TEST_F(PlaybackStream, FillRewritesOnlyItsOwnQuarter) {
    markRing();
    startPlayback();
    fillQuarter(1);
    for (int q : {0, 2, 3}) {
        for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(q, i), Untouched) << "quarter " << q << " frame " << i;
    }
    EXPECT_EQ(frame(1, 0), markedValue(1));
    EXPECT_EQ(frame(1, QuarterFrames - 1), markedValue(QuarterFrames));
}

struct IdleCase {
    const char* name;
    PlaybackPlace before;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class IdleFill : public PlaybackStream, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleFill, WritesSilenceAndLeavesTheStreamIdle) {
    markRing();
    PlaybackState.place = GetParam().before;
    fillQuarter(0);
    for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(0, i), 0) << "frame " << i;
    EXPECT_FALSE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 0);
}

INSTANTIATE_TEST_SUITE_P(States, IdleFill,
                         ::testing::Values(IdleCase{"Idle", {false, 0}}, IdleCase{"Stopping", {false, 12345}},
                                           IdleCase{"StoppingAtTheLastSample", {false, 44099}}),
                         [](const ::testing::TestParamInfo<IdleCase>& info) { return info.param.name; });

TEST_F(PlaybackStream, StopThenFillGivesSilenceAndResetsTheCursor) {
    startPlayback();
    fillQuarter(0);
    fillQuarter(1);
    stopPlayback();
    EXPECT_EQ(PlaybackState.place.cursor, 2 * QuarterFrames);  // left for the next fill to reset
    fillQuarter(2);
    for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(2, i), 0) << "frame " << i;
    EXPECT_FALSE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 0);
}

TEST_F(PlaybackStream, PlayWhilePlayingRestartsFromTheSecondSample) {
    startPlayback();
    fillQuarter(0);
    fillQuarter(1);
    startPlayback();
    fillQuarter(2);
    for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(2, i), markedValue(1 + i)) << "frame " << i;
}

TEST_F(PlaybackStream, PlayWhileStoppingStartsAgainFromTheSecondSample) {
    startPlayback();
    fillQuarter(0);
    stopPlayback();
    startPlayback();
    fillQuarter(1);
    for (int i = 0; i < QuarterFrames; ++i) ASSERT_EQ(frame(1, i), markedValue(1 + i)) << "frame " << i;
}

TEST_F(PlaybackStream, WholePlaybackSendsEverySampleButTheFirstThenSilence) {
    startPlayback();
    const int fills = SampleCount / QuarterFrames + 2;  // past the end, and one more
    int sent = 0;
    for (int f = 0; f < fills; ++f) {
        const int q = f % 4;
        fillQuarter(q);
        for (int i = 0; i < QuarterFrames; ++i, ++sent) {
            const int16_t want = sent < SampleCount - 1 ? markedValue(1 + sent) : 0;
            ASSERT_EQ(frame(q, i), want) << "frame " << sent << " of the playback";
        }
        const bool stillPlaying = sent <= SampleCount - 1;
        EXPECT_EQ(PlaybackState.place.playing, stillPlaying) << "after fill " << f;
        EXPECT_EQ(PlaybackState.place.cursor, stillPlaying ? sent : 0) << "after fill " << f;
    }
    EXPECT_FALSE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 0);
}

struct EndCase {
    int32_t cursorBefore;  // the sample most recently sent before the fill
    int soundFrames;       // frames of sound this fill still sends
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << "cursor " << c.cursorBefore; }

class EndOfSound : public PlaybackStream, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfSound, SilenceFollowsTheLastSampleAndPlaybackEnds) {
    PlaybackState.place = PlaybackPlace{true, GetParam().cursorBefore};
    fillQuarter(3);
    const int sound = GetParam().soundFrames;
    for (int i = 0; i < QuarterFrames; ++i) {
        const int16_t want = i < sound ? markedValue(GetParam().cursorBefore + 1 + i) : 0;
        ASSERT_EQ(frame(3, i), want) << "frame " << i;
    }
    EXPECT_FALSE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 0);
}

INSTANTIATE_TEST_SUITE_P(Cursors, EndOfSound,
                         ::testing::Values(EndCase{44000, 99}, EndCase{42100, 1999}, EndCase{44098, 1},
                                           EndCase{44099, 0}));

TEST_F(PlaybackStream, FillThatEndsExactlyOnTheLastSampleKeepsPlaying) {
    PlaybackState.place = PlaybackPlace{true, 44099 - QuarterFrames};
    fillQuarter(0);
    EXPECT_EQ(frame(0, QuarterFrames - 1), markedValue(44099));
    EXPECT_TRUE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 44099);
    fillQuarter(1);
    EXPECT_EQ(frame(1, 0), 0);
    EXPECT_FALSE(PlaybackState.place.playing);
    EXPECT_EQ(PlaybackState.place.cursor, 0);
}

struct ValueCase {
    double sample;
    int16_t sent;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.sample << " -> " << c.sent; }

class SentValue : public PlaybackStream, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SentValue, IsTheSampleTimes32766TruncatedAndClamped) {
    SampleBuffer[1] = GetParam().sample;
    startPlayback();
    fillQuarter(0);
    EXPECT_EQ(frame(0, 0), GetParam().sent) << "sample " << GetParam().sample;
}

INSTANTIATE_TEST_SUITE_P(
    Values, SentValue,
    ::testing::Values(ValueCase{0.001, 32}, ValueCase{-0.001, -32}, ValueCase{0.0, 0}, ValueCase{-0.0, 0},
                      ValueCase{0.9999 / 32766, 0}, ValueCase{-0.9999 / 32766, 0},  // toward zero, not down
                      ValueCase{1.5 / 32766, 1}, ValueCase{-1.5 / 32766, -1}, ValueCase{0.42, 13761},
                      ValueCase{-0.42, -13761}, ValueCase{1.0, 32766}, ValueCase{-1.0, -32766},
                      ValueCase{32767.5 / 32766, 32766}, ValueCase{-32768.5 / 32766, -32766}, ValueCase{3.0, 32766},
                      ValueCase{-3.0, -32766}));

}  // namespace
