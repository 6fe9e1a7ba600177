/*
 * Checks the conversion from local calendar time to epoch time, and set_time_of_day(), which takes
 * the date from a MediaClock and hands a full LocalTime to a setter. The fake clock and recording
 * setter keep the system time out of it.
 */
#include "common/platform/local_time_setter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/platform/media_clock.h"
#include "fake_clock_source.h"
#include "recording_time_setter.h"

namespace {

class LocalTimeSetterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed zone with summer time makes the expected epoch values independent of the
        // machine; tzset() makes the C library take it up.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

TEST_F(LocalTimeSetterTest, LocalCalendarTimeTurnsIntoTheEpochTime) {
    platform::LocalTime t;
    t.year = 2010;
    t.month = 7;
    t.day = 15;
    t.hour = 22;
    t.minute = 30;
    t.second = 5;
    t.milliseconds = 250;
    timespec ts{};
    ASSERT_TRUE(platform::local_time_to_timespec(t, &ts));
    EXPECT_EQ(ts.tv_sec, 1279225805); // 2010-07-15 20:30:05 UTC (summer time, UTC+2)
    EXPECT_EQ(ts.tv_nsec, 250000000);
    t.month = 1;
    ASSERT_TRUE(platform::local_time_to_timespec(t, &ts));
    EXPECT_EQ(ts.tv_sec, 1263591005); // 2010-01-15 21:30:05 UTC (UTC+1)
    // Milliseconds run from 0 to 999; 1000 is refused, not carried into the seconds.
    t.milliseconds = 1000;
    EXPECT_FALSE(platform::local_time_to_timespec(t, &ts));
}

TEST_F(LocalTimeSetterTest, SettingTheTimeOfDayKeepsTheDate) {
    // 2010-07-15 23:59:50.000 local time
    platform_test::FakeClockSource src(1279231190000);
    platform::MediaClock clock(src);
    platform_test::RecordingTimeSetter setter;
    // The last argument counts hundredths of a second: 35 becomes 350 ms.
    EXPECT_TRUE(platform::set_time_of_day(setter, clock, 21, 40, 7, 35));
    ASSERT_EQ(setter.calls.size(), 1u);
    const platform::LocalTime& t = setter.calls[0];
    EXPECT_EQ(t.year, 2010);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hour, 21);
    EXPECT_EQ(t.minute, 40);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.milliseconds, 350);

    setter.result = false; // the system refuses (no privilege): the failure reaches the caller
    EXPECT_FALSE(platform::set_time_of_day(setter, clock, 0, 0, 0, 0));
}

} // namespace
