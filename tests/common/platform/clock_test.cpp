#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/platform/continuous_time.h"
#include "common/platform/elapsed_time.h"
#include "common/platform/local_time.h"
#include "common/platform/media_clock.h"
#include "common/platform/pc_clock.h"
#include "fake_clock_source.h"

namespace {

using platform_test::FakeClockSource;

// Milliseconds since the epoch of a UTC calendar time.
std::int64_t utc_ms(int year, int month, int day, int hour, int minute, int second, int ms) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
}

class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

TEST_F(ClockTest, NowFollowsTheCounterFromTheCalibration) {
    FakeClockSource src(utc_ms(2026, 12, 18, 21, 0, 0, 250));
    platform::PcClock clock(src);
    platform::ClockReading r = clock.now(); // calibrates on first use
    EXPECT_EQ(r.seconds * 1000 + r.milliseconds, utc_ms(2026, 12, 18, 21, 0, 0, 250));
    EXPECT_TRUE(clock.calibration().valid);
    EXPECT_EQ(clock.calibration().frequency, FakeClockSource::ticks_per_second);

    // The wall time moves in coarse steps, the counter finely: "now" has the counter's resolution.
    src.advance_counter_ticks(FakeClockSource::ticks_per_second / 1000 * 1234 + 5);
    r = clock.now();
    EXPECT_EQ(r.seconds * 1000 + r.milliseconds, utc_ms(2026, 12, 18, 21, 0, 1, 484));
}

TEST_F(ClockTest, CheckRecalibratesOnlyWhenTheSystemTimeMovedAway) {
    FakeClockSource src(utc_ms(2026, 12, 18, 21, 0, 0, 0));
    platform::PcClock clock(src);
    clock.now();
    src.advance_ms(60000);
    EXPECT_FALSE(clock.check());

    // A drift of 100 ms is still tolerated, 101 ms is not.
    src.advance_counter_ticks(-FakeClockSource::ticks_per_second / 10);
    EXPECT_FALSE(clock.check());
    src.advance_counter_ticks(-FakeClockSource::ticks_per_second / 1000);
    EXPECT_TRUE(clock.check());
    EXPECT_EQ(clock.now().seconds * 1000 + clock.now().milliseconds, src.wall_ms());

    // The system time is set forward by 5 s: "now" keeps the old time until the next check.
    const std::int64_t before = src.wall_ms();
    src.set_wall_ms(before + 5000);
    platform::ClockReading r = clock.now();
    EXPECT_EQ(r.seconds * 1000 + r.milliseconds, before);
    src.advance_ms(60000);
    EXPECT_TRUE(clock.check());
    r = clock.now();
    EXPECT_EQ(r.seconds * 1000 + r.milliseconds, before + 65000);
}

TEST_F(ClockTest, LocalTimeRecordRoundsHundredthsAndUsesTheTimeZone) {
    struct Case {
        int ms;
        int hundredths;
    };
    const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {994, 99}, {995, 100}, {996, 100}, {999, 100}};
    for (const Case& c : cases) {
        platform::LocalTime lt =
            platform::to_local_time(platform::reading_from_ms(utc_ms(2026, 3, 4, 5, 6, 7, c.ms)));
        EXPECT_EQ(lt.hundredths, c.hundredths) << c.ms << " ms";
        EXPECT_EQ(lt.milliseconds, c.ms);
        EXPECT_EQ(lt.second, 7);
    }

    // A clock that keeps UT reads UT whatever the time zone; one that keeps local time reads the
    // time zone's.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const platform::ClockReading new_year =
        platform::reading_from_ms(utc_ms(2026, 12, 31, 23, 30, 0, 0));
    const platform::LocalTime ut = platform::to_local_time(new_year);
    EXPECT_EQ(ut.year, 2026);
    EXPECT_EQ(ut.day, 31);
    EXPECT_EQ(ut.hour, 23);
    platform::LocalTime lt = platform::to_local_time(new_year, platform::Calendar::local);
    EXPECT_EQ(lt.year, 2027);
    EXPECT_EQ(lt.month, 1);
    EXPECT_EQ(lt.day, 1);
    EXPECT_EQ(lt.hour, 0);
    EXPECT_EQ(lt.minute, 30);
    EXPECT_EQ(lt.epoch_seconds, utc_ms(2026, 12, 31, 23, 30, 0, 0) / 1000);
}

TEST(ReadingFromTime, SplitsNegativeTimesDownwards) {
    platform::ClockReading r = platform::reading_from_ms(-1);
    EXPECT_EQ(r.seconds, -1);
    EXPECT_EQ(r.milliseconds, 999);
    r = platform::reading_from_us(1500001);
    EXPECT_EQ(r.seconds, 1);
    EXPECT_EQ(r.milliseconds, 500);
    EXPECT_EQ(r.microseconds, 500001);
}

TEST(ElapsedStep, CountsOnThroughMidnightAndResets) {
    platform::ElapsedState st;
    platform::ElapsedTime e = platform::elapsed_step(st, 86398.5, false); // first call starts
    EXPECT_DOUBLE_EQ(e.since_start_s, 0.0);
    EXPECT_DOUBLE_EQ(e.since_previous_s, 0.0);
    e = platform::elapsed_step(st, 86399.75, false);
    EXPECT_DOUBLE_EQ(e.since_start_s, 1.25);
    EXPECT_DOUBLE_EQ(e.since_previous_s, 1.25);
    e = platform::elapsed_step(st, 0.5, false); // past midnight
    EXPECT_DOUBLE_EQ(e.since_start_s, 2.0);
    EXPECT_DOUBLE_EQ(e.since_previous_s, 0.75);
    e = platform::elapsed_step(st, 10.0, true);
    EXPECT_DOUBLE_EQ(e.since_start_s, 0.0);
    EXPECT_DOUBLE_EQ(e.since_previous_s, 0.0);
}

TEST_F(ClockTest, RunAcrossMidnightKeepsElapsedAndPcTimeCounting) {
    FakeClockSource src(utc_ms(2026, 12, 18, 23, 59, 58, 0));
    platform::PcClock clock(src);
    clock.elapsed(true);
    platform::PcTime t = clock.continuous_pc_time(25.0);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_NEAR(t.seconds, 58.0, 1e-9);
    EXPECT_DOUBLE_EQ(clock.nominal_frame_rate_hz(), 25.0);

    src.advance_ms(1500);
    t = clock.continuous_pc_time(29.97);
    EXPECT_EQ(t.hour, 23);
    EXPECT_NEAR(t.seconds, 59.5, 1e-9);
    EXPECT_DOUBLE_EQ(clock.nominal_frame_rate_hz(), 25.0); // noted at the first call only

    src.advance_ms(1000); // 00:00:00.500 of the next day
    t = clock.continuous_pc_time(25.0);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_NEAR(t.seconds, 0.5, 1e-9);

    src.advance_ms(3600 * 1000 + 61000); // 01:01:01.500
    platform::ElapsedTime e = clock.elapsed(false);
    EXPECT_NEAR(e.since_previous_s, 3661.0, 1e-6);
    EXPECT_GT(e.since_start_s, 0.0);
    // The elapsed call took a step the continuous time did not see: its anchor moves, and the
    // time is still right.
    t = clock.continuous_pc_time(25.0);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 1);
    EXPECT_NEAR(t.seconds, 1.5, 1e-9);
}

TEST(ContinuousTimeStep, AnchorMovesOnlyWhenTheTwoStepsDisagreeByMoreThanASecond) {
    platform::ContinuousTimeState st;
    platform::ElapsedState el;
    // 10:20:30.004: elapsed reads hundredths (30.00), the anchor keeps the milliseconds.
    platform::PcTime t = platform::continuous_time_step(st, el, 10, 20, 30.004, 37230.00, 25.0);
    EXPECT_NEAR(t.seconds, 30.004, 1e-9);
    EXPECT_NEAR(st.anchor_seconds, 30.004, 1e-12);

    // 10:21:10.506: both steps say 40.5 s; the result is anchor + elapsed (hundredths).
    t = platform::continuous_time_step(st, el, 10, 21, 10.506, 37270.51, 25.0);
    EXPECT_EQ(t.minute, 21);
    EXPECT_NEAR(t.seconds, 10.514, 1e-9);
    EXPECT_NEAR(st.anchor_seconds, 30.004, 1e-12);

    // Someone else read the elapsed operation 0.51 s ago: its step (0.51 s) and the local step
    // (2.0 s) differ by more than a second, so the anchor moves to this reading.
    platform::elapsed_step(el, 37272.00, false);
    t = platform::continuous_time_step(st, el, 10, 21, 12.506, 37272.51, 25.0);
    EXPECT_EQ(st.anchor_minute, 21);
    EXPECT_NEAR(st.anchor_seconds, 12.506, 1e-12);
    EXPECT_NEAR(t.seconds, 12.506, 1e-9);

    // A difference below one second (elapsed step 1.1 s, local step 2.0 s) keeps the anchor.
    platform::elapsed_step(el, 37273.41, false);
    t = platform::continuous_time_step(st, el, 10, 21, 14.506, 37274.51, 25.0);
    EXPECT_NEAR(st.anchor_seconds, 12.506, 1e-12);
    EXPECT_NEAR(t.seconds, 14.506, 1e-9);
}

TEST(ContinuousTimeStep, CarriesMinutesIntoHoursAndWrapsTheDay) {
    platform::ContinuousTimeState st;
    platform::ElapsedState el;
    platform::continuous_time_step(st, el, 23, 59, 59.0, 86399.0, 25.0);
    platform::PcTime t = platform::continuous_time_step(st, el, 0, 1, 0.0, 60.0, 25.0);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 1);
    EXPECT_NEAR(t.seconds, 0.0, 1e-9);
}

TEST_F(ClockTest, MediaClockStepsByExactFrameTimesFromTheMinuteOfItsFirstReading) {
    // The start is the wall time's minute at the first reading: every reading before the first
    // frame is that start, and the frames step from it by their presentation times alone, so
    // that two runs of one file count the same seconds whatever the wall time.
    const std::int64_t start = utc_ms(2026, 8, 12, 22, 59, 59, 980);
    FakeClockSource src(start);
    platform::MediaClock clock(src);
    EXPECT_FALSE(clock.started());
    const std::int64_t minute = utc_ms(2026, 8, 12, 22, 59, 0, 0);
    EXPECT_EQ(clock.now().seconds * 1000 + clock.now().milliseconds, minute);
    src.advance_ms(1500); // a wait before the first frame changes nothing
    EXPECT_EQ(clock.now().seconds * 1000 + clock.now().milliseconds, minute);

    const double pal = 1.0 / 25.0;
    clock.set_frame_time(0.0);
    src.advance_ms(3); // decoding runs faster or slower than real time: the wall time is ignored
    platform::PcTime first = clock.continuous_pc_time(25.0);
    EXPECT_EQ(first.hour, 22);
    EXPECT_EQ(first.minute, 59);
    EXPECT_NEAR(first.seconds, 0.0, 1e-9);
    double previous = 0.0;
    for (int frame = 1; frame <= 1600; ++frame) {
        src.advance_ms(7);
        clock.set_frame_time(frame * pal);
        platform::PcTime t = clock.continuous_pc_time(25.0);
        double step = t.seconds - previous;
        if (step < 0) step += 60.0;
        ASSERT_NEAR(step, pal, 1e-9) << "frame " << frame;
        if (frame == 1500) {
            EXPECT_EQ(t.hour, 23); // crosses the full hour after a minute
            EXPECT_EQ(t.minute, 0);
        }
        previous = t.seconds;
    }
    EXPECT_FALSE(clock.check()); // frame times never jump to the wall time
    platform::LocalTime lt = clock.local_time();
    EXPECT_EQ(lt.hour, 23);
    EXPECT_EQ(lt.minute, 0);
    EXPECT_EQ(lt.second, 4);
    EXPECT_EQ(lt.milliseconds, 0);
}

TEST_F(ClockTest, MediaClockKeepsNtscFrameTimesExactAndStartsAtTheFirstPresentationTime) {
    FakeClockSource src(utc_ms(2026, 8, 12, 1, 0, 0, 0));
    platform::MediaClock clock(src);
    const double ntsc = 1001.0 / 30000.0;
    clock.set_frame_time(7.5); // a file whose first frame is not at 0
    platform::PcTime t0 = clock.continuous_pc_time(29.97);
    EXPECT_NEAR(t0.seconds, 0.0, 1e-9);
    for (int frame = 1; frame <= 300; ++frame) {
        clock.set_frame_time(7.5 + frame * ntsc);
        platform::PcTime t = clock.continuous_pc_time(29.97);
        ASSERT_NEAR(t.seconds, frame * ntsc, 1e-6) << "frame " << frame;
    }
}

} // namespace
