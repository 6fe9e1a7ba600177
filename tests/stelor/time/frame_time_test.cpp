// The frame time step: time bases, corrections, the date change and the end of recognition.
#include "stelor/time/frame_time.h"

#include "stelor/time/fake_pc_clock.h"
#include "stelor/time/recording_sink.h"
#include "stelor/time/stamp_frame.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace stelor::time {
namespace {

using testing::at;
using testing::FakePcClock;
using testing::RecordingSink;
using testing::StampFrame;

// Drives update_frame_time with a PC clock set by hand and checks the time, date, frame step and
// end flag it leaves in one FrameTime. start_frame_time prepares that state, the next step fixes
// the start references, and later steps measure from them. The time comes from the PC clock, from
// a tape start plus elapsed PC time, or from a stamp drawn into the frame. Messages for the log
// and the status line are caught in two recording sinks.
constexpr double day = 86400.0;

class FrameTimeTest : public ::testing::Test {
  protected:
    // Must come before the first step. Calling it again within a test makes the next step act as a
    // first call.
    void start() { start_frame_time(*ft, settings); }

    // The clock is set first because the update reads its time from it. The settings are passed
    // again on each call, so a test can change them between steps. The result is false when the
    // video clock cannot be read.
    bool step(double pc_s, FrameTimeMode mode = FrameTimeMode::normal) {
        clock.now_s = pc_s;
        return update_frame_time(*ft, mode, settings, clock, frame.view(), log, &status);
    }

    TimeSettings settings;
    FakePcClock clock;
    StampFrame frame;
    RecordingSink log;
    RecordingSink status;
    std::unique_ptr<FrameTime> ft = std::make_unique<FrameTime>();
};

// One frame of an edge case: the PC time, the expected time and date texts, the end flag
// (-1: not checked) and the newest frame step (negative: not checked).
struct ExpectedFrame {
    // Counted from midnight of the clock's start date, so values from 86400 on lie on the
    // following days.
    double pc_s;
    const char* time_text;
    const char* date;
    int end;
    float step;
};

// The configure function changes settings already reset to common defaults, so a case names just
// what differs.
struct EdgeCase {
    const char* name;
    std::function<void(TimeSettings&)> configure;
    std::vector<ExpectedFrame> frames;
};

TEST_F(FrameTimeTest, EdgeCases) {
    const std::vector<EdgeCase> cases = {
        {"time zone and daylight saving on 15 July 2010",
         [](TimeSettings& s) {
             // Both corrections are added to the PC time: 22 - 1 - 1 gives 20 hours.
             s.time_zone_correction = -1;
             s.dst_correction = true;
             s.video_tape_start_date = {15, 7, 2010};
         },
         {{at(22, 0, 0), "20:00:00", "2010/07/15", -1, -1}}},
        {"daylight saving on a summer night of 2026",
         [](TimeSettings& s) {
             s.time_zone_correction = -1;
             s.dst_correction = true;
             // The fake clock stands in July 2010, yet 2026 is expected: with the default date
             // base the date comes from this setting.
             s.video_tape_start_date = {18, 6, 2026};
         },
         {{at(22, 0, 0), "20:00:00", "2026/06/18", -1, -1}}},
        {"no daylight saving in winter",
         [](TimeSettings& s) {
             // In January the daylight saving part is 0, which leaves the zone: 22 - 1 gives 21
             // hours.
             s.time_zone_correction = -1;
             s.dst_correction = true;
             s.video_tape_start_date = {15, 1, 2010};
         },
         {{at(22, 0, 0), "21:00:00", "2010/01/15", -1, -1}}},
        {"end time after midnight fires only after midnight",
         [](TimeSettings& s) {
             // At 18:00 the clock is already past 06:00 as a plain number, so the end has to wait
             // for a midnight. The second frame goes back by 30 seconds, which must not be taken
             // for that midnight.
             s.recognition_end_time = {6, 0, 0};
         },
         {{at(18, 0, 0), "18:00:00", "2010/07/15", 0, -1},
          {at(17, 59, 30), "17:59:30", "2010/07/15", 0, -1}, // clock set back before midnight
          {at(23, 59, 59.96), "23:59:59", "2010/07/15", 0, -1},
          {day + at(0, 0, 0), "00:00:00", "2010/07/16", 0, -1},
          {day + at(5, 59, 59.5), "05:59:59", "2010/07/16", 0, -1},
          {day + at(6, 0, 0), "06:00:00", "2010/07/16", 1, -1}}},
        {"end time before midnight",
         [](TimeSettings& s) {
             // This end is later than the start at 18:00, so it is reached on the same day with no
             // midnight between.
             s.recognition_end_time = {23, 0, 0};
         },
         {{at(18, 0, 0), "18:00:00", "2010/07/15", 0, -1},
          {at(22, 59, 59), "22:59:59", "2010/07/15", 0, -1},
          {at(23, 0, 0), "23:00:00", "2010/07/15", 1, -1}}},
        {"tape time 21:30 plus ten minutes",
         [](TimeSettings& s) {
             // The PC clock supplies elapsed time alone: 19:10 is ten minutes after the first
             // frame, and 21:30 plus ten minutes is 21:40.
             s.time_base = stelor::time::TimeBase::video_tape;
             s.date_base = stelor::time::DateBase::video_tape;
             s.video_tape_start_time = {21, 30, 0};
         },
         {{at(19, 0, 0), "21:30:00", "2010/07/15", -1, -1},
          {at(19, 10, 0), "21:40:00", "2010/07/15", -1, -1}}},
        {"the date advances once at midnight",
         [](TimeSettings& s) {
             // The frames cross two midnights. The first moves the date to 2027/01/01 and the
             // second leaves it there, so a run has one date change.
             s.video_tape_start_date = {31, 12, 2026};
         },
         {{at(23, 59, 59.96), "23:59:59", "2026/12/31", -1, -1},
          {day + at(0, 0, 0), "00:00:00", "2027/01/01", -1, -1},
          {day + at(23, 59, 59.96), "23:59:59", "2027/01/01", -1, -1},
          {2 * day + at(0, 0, 0), "00:00:00", "2027/01/01", -1, -1}}},
        {"a frame step of 2.5 s is stored as 0.1",
         [](TimeSettings&) {},
         {{at(20, 0, 0), "20:00:00", "2010/07/15", -1, -1},
          {at(20, 0, 0.04), "20:00:00", "2010/07/15", -1, 0.04f},
          {at(20, 0, 2.54), "20:00:02", "2010/07/15", -1, 0.1f},
          {at(20, 0, 9.5), "20:00:09", "2010/07/15", -1, 0.1f}}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the cases of this loop, so without the reset the settings of
        // one case would leak into the next.
        settings = TimeSettings{};
        settings.recognition_end_time = {6, 0, 0};
        settings.video_tape_start_date = {15, 7, 2010};
        c.configure(settings);
        start();
        for (const ExpectedFrame& f : c.frames) {
            ASSERT_TRUE(step(f.pc_s));
            EXPECT_STREQ(ft->time_text, f.time_text);
            EXPECT_STREQ(ft->date.text_slashed, f.date);
            if (f.end >= 0) {
                EXPECT_EQ(ft->end_reached, f.end == 1) << f.time_text;
            }
            if (f.step >= 0) {
                // Slot 0 holds the newest step. A gap from 0.04 to 2.54 s is stored as 0.1, while
                // the time text still moves on by the whole gap.
                EXPECT_NEAR(ft->frame_steps_s[0], f.step, 1e-4) << f.time_text;
            }
        }
    }
}

TEST_F(FrameTimeTest, WholeNightOnTapeTimeFollowsTheFrameCount) {
    settings.time_base = stelor::time::TimeBase::video_tape;
    settings.date_base = stelor::time::DateBase::video_tape;
    settings.video_tape_start_time = {21, 30, 0};
    settings.video_tape_start_date = {18, 12, 2026};
    settings.recognition_end_time = {5, 0, 0};
    start();
    // The PC start has no relation to the tape start. The PC passes midnight when the tape stands
    // near 02:17:52, the tape itself after two and a half hours, so a date tied to the wrong clock
    // would show.
    const double pc_start = at(19, 12, 7.250);
    const double tape_start = at(21, 30, 0);
    long frames = 0;
    int date_changes = 0;
    std::string date = ft->date.text_slashed;
    for (;; ++frames) {
        // Each time is computed from the frame number and not by adding 0.04 repeatedly, so
        // rounding errors do not pile up over the night.
        ASSERT_TRUE(step(pc_start + frames / 25.0));
        const double expected = std::fmod(tape_start + frames / 25.0, day);
        const double got = ft->hour * 3600.0 + ft->minute * 60.0 + ft->seconds;
        ASSERT_NEAR(got, expected, 1e-3) << frames;
        // The first frame has no predecessor, so its step is not checked.
        if (frames > 0) {
            ASSERT_NEAR(ft->frame_steps_s[0], 0.04, 1e-3) << frames;
        }
        if (date != ft->date.text_slashed) {
            ++date_changes;
            date = ft->date.text_slashed;
            // The date must change on the very frame that reaches midnight, not one before or
            // after.
            EXPECT_STREQ(ft->time_text, "00:00:00");
        }
        if (ft->end_reached) break;
        // Nine hours of frames is more than the night needs; the limit ends the loop if the end
        // flag never comes.
        ASSERT_LT(frames, 25L * 9 * 3600);
    }
    // The loop breaks before counting on, so this is the index of the end frame: 7.5 hours at
    // 90000 frames an hour gives 675000.
    EXPECT_EQ(frames, 25L * 7 * 3600 + 25L * 30 * 60); // 21:30 to 05:00
    EXPECT_STREQ(ft->time_text, "05:00:00");
    EXPECT_EQ(date_changes, 1);
    EXPECT_STREQ(ft->date.text_slashed, "2026/12/19");
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(FrameTimeTest, TimeZoneCarryAtTheFirstCallMovesTheDate) {
    settings.time_zone_correction = -1;
    settings.video_tape_start_date = {1, 3, 2012};
    start();
    // 00:30 less one hour falls on the day before, and 2012 is a leap year, so 1 March becomes 29
    // February.
    ASSERT_TRUE(step(at(0, 30, 0)));
    EXPECT_STREQ(ft->time_text, "23:30:00");
    EXPECT_STREQ(ft->date.text_slashed, "2012/02/29");

    settings.time_zone_correction = 2;
    settings.video_tape_start_date = {31, 12, 2026};
    start();
    // 23 + 2 is 25 hours, which wraps to 01:00 and carries the date over the year's end.
    ASSERT_TRUE(step(at(23, 0, 0)));
    EXPECT_STREQ(ft->time_text, "01:00:00");
    EXPECT_STREQ(ft->date.text_slashed, "2027/01/01");

    // The zone of two hours and the date of 31 December still hold from above. With the tape as
    // date base the hour wraps in the same way, but the date stays as it was set.
    settings.date_base = stelor::time::DateBase::video_tape;
    settings.time_base = stelor::time::TimeBase::video_tape;
    settings.video_tape_start_time = {23, 0, 0};
    start();
    ASSERT_TRUE(step(at(20, 0, 0)));
    EXPECT_STREQ(ft->time_text, "01:00:00");
    EXPECT_STREQ(ft->date.text_slashed, "2026/12/31");
}

TEST_F(FrameTimeTest, DriftCorrectionGrowsWithTheTimeSinceTheStart) {
    // The value is in seconds per hour: one hour after the start the correction is 3.6 s.
    settings.time_drift_correction = 3.6f;
    start();
    ASSERT_TRUE(step(at(20, 0, 0)));
    ASSERT_TRUE(step(at(21, 0, 0)));
    EXPECT_NEAR(ft->drift_correction_s, 3.6, 1e-4);
    ASSERT_TRUE(step(at(21, 0, 1)));
    // The seconds are 1 plus the 3.6 held after the call before. A correction taken to 21:00:01
    // itself would be 3.601, outside the tolerance.
    EXPECT_NEAR(ft->seconds, 4.6, 1e-4);
    EXPECT_STREQ(ft->time_text, "21:00:04");
}

// Past midnight the time of day is smaller than at the start: the day passed counts too.
TEST_F(FrameTimeTest, DriftCorrectionGoesOnPastMidnight) {
    settings.time_drift_correction = 3.6f;
    start();
    ASSERT_TRUE(step(at(22, 0, 0)));
    ASSERT_TRUE(step(day + at(1, 0, 0))); // three hours after the start
    // The plain difference from 22:00 to 01:00 is -21 hours; with the day passed it is 3, which
    // gives 10.8 s.
    EXPECT_NEAR(ft->drift_correction_s, 3 * 3.6, 1e-3);
    ASSERT_TRUE(step(day + at(1, 0, 1)));
    EXPECT_NEAR(ft->seconds, 1.0 + 3 * 3.6, 1e-3);
    EXPECT_STREQ(ft->time_text, "01:00:11");
}

TEST_F(FrameTimeTest, DurationModeRecomputesThePlannedDuration) {
    settings.recognition_end_time = {6, 0, 0};
    start();
    ASSERT_TRUE(step(at(18, 0, 0)));
    EXPECT_DOUBLE_EQ(ft->planned_duration_h, 12.0);
    settings.recognition_end_time = {4, 30, 0};
    ASSERT_TRUE(step(at(19, 0, 0), FrameTimeMode::duration));
    // Counted from the start at 18:00 to 04:30, not from the 19:00 of this call, which would give
    // 9.5. The time text also stays at 18:00:00, so this mode does not advance the frame time.
    EXPECT_DOUBLE_EQ(ft->planned_duration_h, 10.5);
    EXPECT_STREQ(ft->time_text, "18:00:00");
}

TEST_F(FrameTimeTest, RestartTakesTheTapeStartAgain) {
    settings.time_base = stelor::time::TimeBase::video_tape;
    settings.date_base = stelor::time::DateBase::video_tape;
    settings.video_tape_start_time = {21, 30, 0};
    start();
    ASSERT_TRUE(step(at(19, 0, 0)));
    ASSERT_TRUE(step(at(19, 1, 0)));
    EXPECT_STREQ(ft->time_text, "21:31:00");
    // The restart makes 19:05 the new PC reference and sets the tape back to 21:30, so the minute
    // already played is forgotten.
    ASSERT_TRUE(step(at(19, 5, 0), FrameTimeMode::restart));
    EXPECT_STREQ(ft->time_text, "21:30:00");
    ASSERT_TRUE(step(at(19, 5, 12.5)));
    EXPECT_STREQ(ft->time_text, "21:30:12");
    // The start fields hold the PC time of the restart, not the tape time.
    EXPECT_EQ(ft->start_hour, 19);
    EXPECT_EQ(ft->start_minute, 5);
}

TEST_F(FrameTimeTest, WaitingForDuskReinitialisesUntilRecognitionStarts) {
    settings.wait_for_dusk = true;
    settings.recognition_end_time = {6, 0, 0};
    start();
    ASSERT_TRUE(step(at(16, 0, 0)));
    // While waiting, each step starts afresh, so the reference follows the clock from 16:00 to
    // 17:30.
    ASSERT_TRUE(step(at(17, 30, 0)));
    EXPECT_TRUE(ft->initialising);
    EXPECT_EQ(ft->start_reference_s, 17 * 3600 + 30 * 60);
    // Ends the wait, but the next step still initialises once more, so the night is measured from
    // 18:00 and not from the last waiting frame.
    end_start_wait(*ft);
    ASSERT_TRUE(step(at(18, 0, 0)));
    EXPECT_FALSE(ft->initialising);
    EXPECT_EQ(ft->start_reference_s, 18 * 3600);
    // Two frames on either side of midnight let the end at 06:00 become due.
    ASSERT_TRUE(step(at(23, 59, 59.99)));
    ASSERT_TRUE(step(day + at(0, 0, 0.03)));
    EXPECT_FALSE(ft->end_reached);
    ASSERT_TRUE(step(day + at(6, 0, 0)));
    EXPECT_TRUE(ft->end_reached);
}

TEST(FrameTimeText, WholeSecondsWithALeadingZero) {
    char text[16];
    // The seconds are cut off and not rounded: 9.99 shows as 09, and 59.5 stays 59 instead of
    // becoming 60.
    format_time_text(text, sizeof text, 3, 7, 9.99f);
    EXPECT_STREQ(text, "03:07:09");
    format_time_text(text, sizeof text, 23, 59, 59.5f);
    EXPECT_STREQ(text, "23:59:59");
    format_time_text(text, sizeof text, 0, 0, 0.0f);
    EXPECT_STREQ(text, "00:00:00");
}

class VideoClockFrameTimeTest : public FrameTimeTest {
  protected:
    // Runs before each test but does not call start, so a test can still change these settings
    // first.
    void SetUp() override {
        testing::set_stamp_positions(settings);
        settings.time_base = stelor::time::TimeBase::video_clock;
        settings.date_base = stelor::time::DateBase::video_clock;
        settings.video_clock_offset = {0, 0, 1};
        settings.time_zone_correction = -1;
        settings.dst_correction = true;
        // A date far from those on the stamps, so a date taken from the settings by mistake would
        // be noticed.
        settings.video_tape_start_date = {1, 1, 2000};
    }

    // The last two digits of the stamp count fields of 0.02 s: 26 is half a second and 28 is 0.54
    // s. The frame is cleared first so that the strokes of an earlier stamp do not mix with the
    // new ones.
    void show(int yy, int mo, int dd, int hh, int mi, int ss, int fields, int dx = 0) {
        frame.clear();
        frame.draw_stamp(settings, yy, mo, dd, hh, mi, ss, fields / 10, fields % 10, dx, 0);
    }
};

TEST_F(VideoClockFrameTimeTest, DateAndTimeComeFromTheStamp) {
    start();
    show(26, 7, 4, 23, 15, 0, 26); // 23:15:00.50 on 2026-07-04 (summer time)
    ASSERT_TRUE(step(at(22, 0, 0)));
    EXPECT_STREQ(ft->date.text_slashed, "2026/07/04");
    EXPECT_STREQ(ft->date.text_month_name, "2026-Jul-04");
    EXPECT_EQ(ft->dst_offset_h, -1);
    // 23:15:00.50 plus one second of offset, less one hour for the zone and one for summer time,
    // gives 21:15:01.50; the 22:00 of the PC plays no part.
    EXPECT_STREQ(ft->time_text, "21:15:01");
    EXPECT_NEAR(ft->seconds, 1.5, 1e-4);

    // The stamp is moved one pixel to the right and must still be read.
    show(26, 7, 4, 23, 15, 0, 28, 1);
    ASSERT_TRUE(step(at(22, 0, 0.04)));
    EXPECT_NEAR(ft->seconds, 1.54, 1e-4);
    EXPECT_NEAR(ft->frame_steps_s[0], 0.04, 1e-4);
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(VideoClockFrameTimeTest, YearsAbove50AreOfThe1900s) {
    start();
    show(99, 12, 31, 20, 0, 0, 0);
    ASSERT_TRUE(step(at(20, 0, 0)));
    EXPECT_STREQ(ft->date.text_slashed, "1999/12/31");
}

TEST_F(VideoClockFrameTimeTest, BackwardJumpIsLoggedAndShown) {
    // With no offsets the times in the messages equal those on the stamps.
    settings.video_clock_offset = {0, 0, 0};
    settings.time_zone_correction = 0;
    settings.dst_correction = false;
    start();
    show(26, 12, 18, 21, 30, 5, 1); // 21:30:05.00
    ASSERT_TRUE(step(at(21, 30, 5)));
    show(26, 12, 18, 21, 29, 5, 3);
    // The PC clock moves on by 0.04 s while the stamp falls back a minute, so the jump is seen in
    // the stamp's own time.
    ASSERT_TRUE(step(at(21, 30, 5.04)));
    ASSERT_EQ(log.texts.size(), 1u);
    // The first time is that of the last frame and the second the new one. The log line ends with
    // a line break, the status line does not.
    EXPECT_EQ(log.texts[0], "21:30:05 WARNING: Time jumps to 21:29:05\n");
    ASSERT_EQ(status.texts.size(), 1u);
    EXPECT_EQ(status.texts[0], "21:30:05 WARNING: Time jumps to 21:29:05");
    EXPECT_STREQ(ft->time_text, "21:29:05");
}

TEST_F(VideoClockFrameTimeTest, UnreadableClockAtTheStartIsReported) {
    start();
    show(26, 12, 18, 21, 30, 5, 0, 2);
    // The stamp shows a time past this end, so the flag would be set if the failed reading were
    // used.
    settings.recognition_end_time = {21, 0, 0};
    EXPECT_FALSE(step(at(21, 30, 5)));
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[0], "ERROR: Could not recognize video clock.\n");
    EXPECT_EQ(log.texts[1], "       Please, check the VideoClockPosition entries!\n");
    EXPECT_FALSE(ft->end_reached);
}

TEST_F(VideoClockFrameTimeTest, UnreadableFrameLaterClearsTheEndFlagQuietly) {
    settings.recognition_end_time = {21, 0, 0};
    settings.time_zone_correction = 0;
    settings.dst_correction = false;
    settings.video_clock_offset = {0, 0, 0};
    start();
    show(26, 12, 18, 20, 59, 59, 40);
    ASSERT_TRUE(step(at(20, 59, 59.8)));
    show(26, 12, 18, 21, 0, 0, 2);
    ASSERT_TRUE(step(at(21, 0, 0)));
    EXPECT_TRUE(ft->end_reached);
    EXPECT_STREQ(ft->time_text, "21:00:00");
    // The same digits two pixels aside can no longer be read.
    show(26, 12, 18, 21, 0, 0, 4, 2);
    EXPECT_FALSE(step(at(21, 0, 0.04)));
    EXPECT_FALSE(ft->end_reached);
    // The error text belongs to a failure at the start. After good frames a lost stamp writes
    // nothing and the last time text is kept.
    EXPECT_TRUE(log.texts.empty());
    EXPECT_STREQ(ft->time_text, "21:00:00");
}

} // namespace
} // namespace stelor::time
