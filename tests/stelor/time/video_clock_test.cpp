// Reading the time stamp of a video time inserter from frames with drawn template digits.
#include "stelor/time/video_clock.h"

#include "stelor/time/stamp_frame.h"

#include <gtest/gtest.h>
#include <memory>

namespace stelor::time {
namespace {

using testing::StampFrame;

// Draws a stamp with a known date and time into a synthetic frame, reads it back through a
// VideoClock and compares the result with what was drawn. The fixture holds the settings with the
// digit positions, the frame and the clock; digits 0 to 5 are the date, 6 to 13 the time with its
// two fraction digits. The clock carries the digit positions and the previous time from one read
// to the next, so the order of draws and reads within a test matters. The PC time passed with a
// read is what the clock weighs a doubtful stamp against.
class VideoClockTest : public ::testing::Test {
  protected:
    // Runs after the clock has been constructed. The positions reach the clock through the
    // settings passed with a read, so a test may still change them before its first read.
    void SetUp() override { testing::set_stamp_positions(settings); }

    // Draws the time hh:mm:ss with the fraction in fields (0..49) and the date 26-12-18.
    void draw(int hh, int mi, int ss, int fields, int dx = 0, int dy = 0) {
        // draw_digit sets just the lit pixels of a template, so without clearing, the previous
        // stamp would show through the new one.
        frame.clear();
        frame.draw_stamp(settings, 26, 12, 18, hh, mi, ss, fields / 10, fields % 10, dx, dy);
    }

    // Replaces digit i by a 6 moved up by two rows, which reads as a 5 of poor quality.
    void draw_poor_five(int i) {
        const int x = settings.video_clock_x_position[i];
        const int y = settings.video_clock_y_position[i];
        // The old digit must go first, since drawing does not darken any pixel. Moved up by two,
        // the 6 starts exactly at the top row of the patch.
        frame.wipe(x, y);
        frame.draw_digit(6, x, y, 0, -2);
    }

    bool read(int pc_hundredths, VideoTime& t) {
        return read_video_time(*clock, settings, frame.view(), pc_hundredths, t);
    }

    TimeSettings settings;
    StampFrame frame;
    std::unique_ptr<VideoClock> clock = std::make_unique<VideoClock>();
};

// PC time in hundredths of a second since midnight: pc(21, 30, 5) is 7560000 + 180000 + 500 =
// 7740500. The hundredths may exceed 99 and then simply carry on into the seconds.
constexpr int pc(int h, int m, int s, int hundredths = 0) {
    return h * 360000 + m * 6000 + s * 100 + hundredths;
}

TEST_F(VideoClockTest, ReadsDateAndTimeThroughNoise) {
    draw(21, 30, 5, 25);
    for (int i = 0; i < 14; ++i) {
        frame.speckle(settings.video_clock_x_position[i], settings.video_clock_y_position[i], 3);
    }
    VideoDate date;
    ASSERT_TRUE(read_video_date(*clock, settings, frame.view(), date));
    EXPECT_EQ(date.year, 26);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.day, 18);
    VideoTime t;
    ASSERT_TRUE(read(pc(21, 30, 5), t));
    EXPECT_EQ(t.hours, 21);
    EXPECT_EQ(t.minutes, 30);
    // The first fraction digit counts fifths of a second and the second one fiftieths, and the
    // reading lies one field (0.02 s) earlier: 25 fields give 5 + 0.4 + 0.1 - 0.02 = 5.48.
    EXPECT_NEAR(t.seconds, 5.0 + 2 / 5.0 + 5 / 50.0 - 0.02, 1e-5);
    EXPECT_FALSE(t.jumped);
    EXPECT_FALSE(t.corrected);
}

TEST_F(VideoClockTest, ReadsAStampGrabbedAtTwiceTheSize) {
    StampFrame big(384, 288, 2);
    big.clear();
    big.draw_stamp(settings, 26, 12, 18, 3, 4, 59, 4, 8);
    // The positions stay in working-size pixels; the scale tells the reader that each of them
    // covers 2 x 2 pixels of this frame.
    settings.grab_scale = 2;
    VideoTime t;
    ASSERT_TRUE(read_video_time(*clock, settings, big.view(), pc(3, 4, 59), t));
    EXPECT_EQ(t.hours, 3);
    EXPECT_EQ(t.minutes, 4);
    EXPECT_NEAR(t.seconds, 59.94, 1e-4);
}

TEST_F(VideoClockTest, DateFailsOnTheOuterRingOrOnAPoorDigit) {
    VideoDate date;
    // Two pixels off the centre puts the match on the outer ring, which is refused for the date.
    // The shift by (1, 1) further down is still accepted.
    draw(21, 30, 5, 0, 2, 0);
    EXPECT_FALSE(read_video_date(*clock, settings, frame.view(), date));

    draw(21, 30, 5, 0);
    draw_poor_five(5);
    EXPECT_FALSE(read_video_date(*clock, settings, frame.view(), date));

    draw(21, 30, 5, 0, 1, 1);
    EXPECT_TRUE(read_video_date(*clock, settings, frame.view(), date));
}

TEST_F(VideoClockTest, PositionsFollowAPictureMovingOnePixelPerFrame) {
    int dx = 0;
    int dy = 0;
    for (int k = 0; k < 40; ++k) {
        // The total shift reaches 39 pixels, far beyond the one pixel a single read tolerates. The
        // test therefore passes only if every read moves the stored positions along.
        dx = k;           // one pixel to the right every frame
        dy = (k + 1) / 2; // and one pixel down every second frame
        // Two fields are 0.04 s, the same step as the 4 hundredths of the PC time. At k = 25 the
        // fields reach 50, so the seconds go to 11 and the fraction restarts at 0.
        const int fields = 2 * k;
        const int ss = 10 + fields / 50;
        draw(2, 15, ss, fields % 50, dx, dy);
        frame.speckle(settings.video_clock_x_position[7] + dx,
                      settings.video_clock_y_position[7] + dy, 2);
        VideoTime t;
        ASSERT_TRUE(read(pc(2, 15, 10, 4 * k), t)) << k;
        EXPECT_EQ(t.hours, 2);
        EXPECT_EQ(t.minutes, 15);
        EXPECT_NEAR(t.seconds, ss + (fields % 50) / 50.0 - 0.02, 1e-4) << k;
        EXPECT_FALSE(t.jumped) << k;
        EXPECT_FALSE(t.corrected) << k;
    }
    for (int i = 6; i < 14; ++i) {
        EXPECT_EQ(clock->positions[i].x, settings.video_clock_x_position[i] + dx) << i;
        EXPECT_EQ(clock->positions[i].y, settings.video_clock_y_position[i] + dy) << i;
    }
    // Only times were read, so the six date positions must not have moved.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(clock->positions[i].x, settings.video_clock_x_position[i]) << i;
    }
}

// Draws the stamp moved one pixel right and speckles digit i until it reads with a quality
// between 0.8 and 0.85 (still one pixel off); returns false when no such frame was found.
bool draw_poor_shifted_digit(StampFrame& frame, const TimeSettings& settings, int i) {
    DigitClassifier classifier;
    build_digit_classifier(classifier);
    const int x = settings.video_clock_x_position[i];
    const int y = settings.video_clock_y_position[i];
    for (int count = 4; count < 80; ++count) {
        // Each attempt starts from a fresh frame, otherwise the speckles would add up. The
        // pseudo-random sequence runs on, so noise and speckles differ from one attempt to the
        // next.
        frame.clear();
        frame.draw_stamp(settings, 26, 12, 18, 21, 30, 5, 0, 1, 1, 0);
        frame.speckle(x + 1, y, count);
        std::uint8_t patch[digit_patch_pixels];
        // The patch is cut at the unshifted position, which is why the wanted match has a column
        // offset of 1.
        if (!extract_digit_patch(frame.view(), 1, {x, y}, patch)) return false;
        const DigitMatch m = recognise_digit(classifier, patch);
        if (m.quality <= 0.85f && m.quality >= 0.8f && m.column_offset == 1 && !m.outer_ring) {
            return true;
        }
    }
    return false;
}

TEST_F(VideoClockTest, OnlyTheFirstTimeDigitFollowsWhenItsQualityIsPoor) {
    for (int poor : {6, 9}) {
        SCOPED_TRACE(poor);
        // A new clock drops the positions that the previous round has moved.
        clock = std::make_unique<VideoClock>();
        ASSERT_TRUE(draw_poor_shifted_digit(frame, settings, poor));
        VideoTime t;
        ASSERT_TRUE(read(pc(21, 30, 5), t));
        for (int i = 6; i < 14; ++i) {
            // With digit 6 poor all eight positions move by one. With digit 9 poor that digit
            // stays where it was while the other seven move.
            const int moved = (i == poor && poor != 6) ? 0 : 1;
            EXPECT_EQ(clock->positions[i].x, settings.video_clock_x_position[i] + moved) << i;
        }
    }
}

TEST_F(VideoClockTest, TwoPixelShiftFailsAndLeavesThePositions) {
    draw(21, 30, 5, 0);
    VideoTime t;
    ASSERT_TRUE(read(pc(21, 30, 5), t));
    draw(21, 30, 5, 2, 2, 0);
    EXPECT_FALSE(read(pc(21, 30, 5, 4), t));
    // Drawn at the original place again: had the failed read moved the positions, this one would
    // be two pixels off and fail too. Four fields give 5 + 0.08 - 0.02 = 5.06.
    draw(21, 30, 5, 4, 0, 0);
    VideoTime again;
    ASSERT_TRUE(read(pc(21, 30, 5, 8), again));
    EXPECT_NEAR(again.seconds, 5.06, 1e-4);
    EXPECT_FALSE(again.jumped);
}

TEST_F(VideoClockTest, MisreadHourIsReplacedByThePreviousTimePlusThePcStep) {
    draw(21, 30, 5, 10);
    VideoTime t;
    ASSERT_TRUE(read(pc(21, 30, 5, 20), t));
    // 88 is no possible hour, however clearly the digits read. The result is built from the
    // previous 5.18 plus the PC step of 0.04 s.
    draw(88, 30, 5, 12);
    ASSERT_TRUE(read(pc(21, 30, 5, 24), t));
    EXPECT_TRUE(t.corrected);
    EXPECT_EQ(t.hours, 21);
    EXPECT_EQ(t.minutes, 30);
    EXPECT_NEAR(t.seconds, 5.18 + 0.04, 1e-4);
}

TEST_F(VideoClockTest, PoorDigitFarFromThePcClockIsReplaced) {
    draw(21, 30, 5, 10);
    VideoTime t;
    ASSERT_TRUE(read(pc(21, 30, 5, 20), t));
    // The tens of the minutes: a 6 moved up by two rows reads as a poor 5, so 30 becomes 50.
    draw(21, 30, 5, 12);
    // Unlike an hour of 88, 50 minutes is a possible value, so it is the poor quality together
    // with the distance from the PC clock that gives the misreading away.
    draw_poor_five(8);
    ASSERT_TRUE(read(pc(21, 30, 5, 24), t));
    EXPECT_TRUE(t.corrected);
    EXPECT_EQ(t.minutes, 30);
    EXPECT_NEAR(t.seconds, 5.22, 1e-4);
}

TEST_F(VideoClockTest, StampStandingStillForASecondIsAdvancedByOneSecond) {
    draw(23, 59, 59, 20);
    VideoTime t;
    ASSERT_TRUE(read(pc(23, 59, 59, 40), t));
    // The PC time falls from 8639940 to 40 hundredths, which across midnight is a step of 100, or
    // one second. Added to 23:59:59.38 it gives 0:00:00.38.
    ASSERT_TRUE(read(pc(0, 0, 0, 40), t)); // the PC passed midnight, the stamp stood still
    EXPECT_TRUE(t.corrected);
    EXPECT_EQ(t.hours, 0);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_NEAR(t.seconds, 0.38, 1e-4);
}

TEST_F(VideoClockTest, SecondsCarryLaggingBehindTheFractionIsMended) {
    draw(21, 30, 5, 48); // 05.94
    VideoTime t;
    ASSERT_TRUE(read(pc(21, 30, 6), t));
    draw(21, 30, 5, 0); // the fraction wrapped, the seconds still show 05: 04.98
    ASSERT_TRUE(read(pc(21, 30, 6, 4), t));
    EXPECT_TRUE(t.corrected);
    // The previous 5.94 plus the PC step of 0.04 s, which equals the 4.98 on the stamp plus the
    // missing second.
    EXPECT_NEAR(t.seconds, 5.98, 1e-4);
}

TEST_F(VideoClockTest, StampGoingBackIsReportedAsAJump) {
    draw(21, 30, 5, 0);
    VideoTime t;
    ASSERT_TRUE(read(pc(21, 30, 5), t));
    // The stamp falls from 21:30:04.98 to 21:29:55.02 with well-drawn digits. Such a reading is
    // returned as it stands and flagged, not replaced.
    draw(21, 29, 55, 2);
    ASSERT_TRUE(read(pc(21, 30, 5, 4), t));
    EXPECT_TRUE(t.jumped);
    EXPECT_FALSE(t.corrected);
    EXPECT_EQ(t.minutes, 29);
    EXPECT_NEAR(t.seconds, 55.02, 1e-4);
}

TEST_F(VideoClockTest, PatchOutsideTheFrameFails) {
    // A patch is 20 pixels wide, so from x = 370 it would reach to 390 in a frame of 384. One
    // patch that cannot be cut out makes the whole read fail.
    settings.video_clock_x_position[13] = 370;
    draw(21, 30, 5, 0);
    VideoTime t;
    EXPECT_FALSE(read(pc(21, 30, 5), t));
}

} // namespace
} // namespace stelor::time
