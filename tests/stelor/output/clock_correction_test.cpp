// The clock synchronisation report and the drift correction: the time-of-day arithmetic, and the
// start-up step with a recording setter (the machine's clock is never set), a stand-in for the
// kernel's answer and a marker file in a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/platform/fake_clock_source.h"
#include "common/platform/media_clock.h"
#include "common/platform/recording_time_setter.h"
#include "stelor/output/clock_correction.h"
#include "stelor/output/clock_drift.h"
#include "stelor/output/temp_dir.h"

namespace {

using namespace stelor::output;

// Texts are joined without a separator, so the expected strings hold the line breaks themselves,
// and an exact comparison also catches a message too many or out of order. A test that calls the
// code several times has to clear the string in between.
class Lines final : public core::MessageSink {
  public:
    void message(const char* text) override { all += text; }
    std::string all;
};

// The fields stay open so that a test can change the answer between two calls of the same fixture.
// The status is filled in even when the query returns false: with synchronised true and readable
// false the report must go by the return value, not by the status.
class KernelAnswer final : public platform::ClockSyncQuery {
  public:
    bool query(platform::ClockSyncStatus& status) override {
        status.synchronised = synchronised;
        // The log shows this with three decimals as 0.003, so a change here also changes the
        // expected text of the synchronisation test.
        status.estimated_error_s = 0.0025;
        return readable;
    }
    bool synchronised = false;
    bool readable = true;
};

TEST(ClockDrift, CorrectionsCarryAndStopAtMidnight) {
    // Worked cases: 10:01:00 less 125 s borrows through the minute and the hour to 9:58:55;
    // 10:59:59.5 plus 0.75 s carries into 11:00:00.25; 5:30:30 plus 7230.5 s (2 h 0 min 30.5 s)
    // gives 7:31:00.50. Five seconds past midnight less 10 s, and ten seconds before midnight plus
    // 15 s, both leave the day.
    struct Case {
        int hour, minute;
        double seconds, correction;
        bool crosses;
        int h, m, s, hundredths;
    } cases[] = {
        {12, 0, 0.0, 24.0, false, 12, 0, 24, 0},    {10, 1, 0.0, -125.0, false, 9, 58, 55, 0},
        {0, 0, 5.0, -10.0, true, 0, 0, 0, 0},       {23, 59, 50.0, 15.0, true, 0, 0, 0, 0},
        {10, 59, 59.5, 0.75, false, 11, 0, 0, 25},  {5, 0, 0.0, -3600.0, false, 4, 0, 0, 0},
        {5, 30, 30.0, 7230.5, false, 7, 31, 0, 50}, {0, 0, 0.0, 0.0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CorrectedTime t = corrected_time_of_day(c.hour, c.minute, c.seconds, c.correction);
        SCOPED_TRACE(c.correction);
        EXPECT_EQ(t.crosses_midnight, c.crosses);
        // For a crossing, the zeros in the table are only fillers; the time fields of the result
        // are left unchecked.
        if (c.crosses) continue;
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.m);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.hundredths, c.hundredths);
    }
    // 43200 s between marker and now are 12 hours, and at 2 s per hour these give 24 s.
    DriftSinceMarker d = drift_since_marker(1000.0, 1000.0 + 12 * 3600.0, 2.0);
    EXPECT_DOUBLE_EQ(d.hours, 12.0);
    EXPECT_DOUBLE_EQ(d.correction_s, 24.0);
}

class ClockStep : public ::testing::Test {
  protected:
    void SetUp() override {
        // The setter receives a local time, so the expected 12:00:24 holds only if local time
        // equals UTC. tzset makes the C library take over the changed variable.
        setenv("TZ", "UTC0", 1);
        tzset();
        settings_.drift_s_per_hour = 2.0;
        settings_.marker_path = marker_.c_str();
    }
    // The clock reads 2010-07-15 hh:mm:ss UTC.
    void clock_at(int hh, int mm, int ss) {
        // The constant is midnight UTC of that day in seconds; noon adds 43200. The product in
        // milliseconds needs 64 bits, hence the LL.
        source_.set_wall_ms((1279152000LL + hh * 3600 + mm * 60 + ss) * 1000);
    }
    std::int64_t now_s() { return source_.wall_ms() / 1000; }
    void marker_at(std::int64_t seconds) {
        // The file must exist before its times can be set. Its content plays no part: the
        // modification time, the second of the two entries, is what marker_time reads back.
        tmp_.write("stelor.drift", "");
        timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, marker_.c_str(), times, 0), 0);
    }
    std::int64_t marker_time() {
        struct stat st {};
        // A missing marker reads as -1, a value that no test gives a marker, so one comparison
        // covers both its absence and its time.
        if (stat(marker_.c_str(), &st) != 0) return -1;
        return st.st_mtim.tv_sec;
    }
    // A clock that reads the source's time now (a media clock is fixed from its first reading).
    bool step() {
        platform::MediaClock clock{source_};
        // The tests expect true only where the clock was really corrected; a synchronisation
        // report, a skipped correction and a refused one all return false.
        return start_up_clock_step(settings_, {clock, setter_, kernel_}, log_);
    }

    // The folder must be declared before marker_, whose initialiser asks it for the path; members
    // are initialised in the order of their declaration.
    testing_support::TempDir tmp_;
    std::string marker_ = tmp_.file("stelor.drift");
    platform_test::FakeClockSource source_{0};
    platform_test::RecordingTimeSetter setter_;
    KernelAnswer kernel_;
    ClockCorrectionSettings settings_;
    Lines log_;
};

TEST_F(ClockStep, TheSynchronisationAttemptAsksTheKernel) {
    settings_.clock_sync = true;
    kernel_.synchronised = true;
    EXPECT_FALSE(step());
    EXPECT_EQ(log_.all, "Synchronizing internal clock ... ok! (estimated error 0.003 s)\n");
    kernel_.synchronised = false;
    log_.all.clear();
    EXPECT_FALSE(step());
    EXPECT_EQ(log_.all, "Synchronizing internal clock ... failed!\nWARNING: The system clock is "
                        "not synchronized; is chrony or systemd-timesyncd running?\n");
    kernel_.synchronised = true;
    kernel_.readable = false; // a kernel that cannot be asked counts as not synchronised
    log_.all.clear();
    Lines periodic;
    // Called directly, the report writes just the outcome. The leading text and the warning seen
    // above come from the start-up step.
    EXPECT_FALSE(report_clock_sync(kernel_, periodic));
    EXPECT_EQ(periodic.all, "failed!\n");
    EXPECT_TRUE(setter_.calls.empty());
    // The fixture's drift of 2 s per hour is still set here, yet no marker appears even after the
    // failed attempt: with clock_sync on, the step does not go on to the drift correction.
    EXPECT_EQ(marker_time(), -1);
}

TEST_F(ClockStep, TwelveHoursAtTwoSecondsAnHourSetTheClock24SecondsAhead) {
    clock_at(12, 0, 0);
    // The clock has to be set first, as now_s reads it.
    marker_at(now_s() - 12 * 3600);
    EXPECT_TRUE(step());
    EXPECT_EQ(log_.all, "Correcting internal clock ... ok!\n"
                        "Time since last correction by Stelor: 12.0 hours\n"
                        "Internal clock corrected by 24.0 s!\n");
    ASSERT_EQ(setter_.calls.size(), 1u);
    const platform::LocalTime& t = setter_.calls[0];
    // Packing the fields into one decimal number checks the whole date at once: 2010 * 10000 + 7 *
    // 100 + 15 = 20100715. The time below works alike.
    EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 20100715);
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 120024);
    EXPECT_EQ(t.milliseconds, 0);
    // The setter only records, so the source still reads 12:00:00 and the 24 s must be added here.
    EXPECT_EQ(marker_time(), now_s() + 24); // the next drift counts from the corrected time
}

// Every case that does not correct leaves the clock alone; the marker moves only where the
// drift is to count from now.
TEST_F(ClockStep, CorrectionsThatAreNotMade) {
    // With 2 s per hour, 2000 hours ask for 4000 s, beyond the 300 s allowed. At -2 s per hour, 5
    // hours ask for -10 s, which from 00:00:05 would reach the day before. The huge negative
    // hours_ago of the marker ahead is only a sign for the loop, not a duration.
    struct Case {
        const char* what;
        double drift;
        int hh, mm, ss;
        double hours_ago; // < 0: no marker
        bool synchronised, setter_accepts;
        const char* log_part;
        bool marker_moves_to_now;
    } cases[] = {
        {"no drift", 0.0, 12, 0, 0, 12, false, true, "", false},
        {"kept by NTP", 2.0, 12, 0, 0, 12, true, true,
         "Clock drift correction skipped: the system clock is synchronized (NTP)\n", false},
        {"first run", 2.0, 12, 0, 0, -1, false, true, "Clock drift correction counts from now: '",
         true},
        {"too large", 2.0, 12, 0, 0, 2000, false, true,
         "WARNING: Clock correction by 4000.0 s refused (more than 300 s or the marker lies "
         "ahead); the drift counts from now!\n",
         true},
        {"marker ahead", 2.0, 12, 0, 0, -0.5 - 1e9, false, true, "refused", true},
        {"across midnight", -2.0, 0, 0, 5, 5, false, true,
         "Time since last correction by Stelor: 5.0 hours\nWARNING: Clock correction by -10.0 s "
         "skipped as it would cross midnight!\n",
         false},
        {"not permitted", 2.0, 12, 0, 0, 12, false, false,
         "WARNING: Could not set the clock (not permitted?); it is not corrected!\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so a marker left by the case before would spoil the first
        // run, which must find none.
        std::remove(marker_.c_str());
        log_.all.clear();
        setter_.calls.clear();
        settings_.drift_s_per_hour = c.drift;
        clock_at(c.hh, c.mm, c.ss);
        std::int64_t before = -1;
        if (c.hours_ago < -1e8) {
            before = now_s() + 3600; // the marker lies an hour ahead
            marker_at(before);
        } else if (c.hours_ago >= 0) {
            before = now_s() - static_cast<std::int64_t>(c.hours_ago * 3600);
            marker_at(before);
        }
        kernel_.synchronised = c.synchronised;
        setter_.result = c.setter_accepts;
        EXPECT_FALSE(step());
        EXPECT_NE(log_.all.find(c.log_part), std::string::npos) << log_.all;
        // Only the success message contains these words; the refusals speak of a "correction by".
        EXPECT_EQ(log_.all.find("corrected by"), std::string::npos) << log_.all;
        EXPECT_EQ(marker_time(), c.marker_moves_to_now ? now_s() : before);
        // Only the refusing setter was asked.
        EXPECT_EQ(setter_.calls.size(), c.setter_accepts ? 0u : 1u);
    }
}

} // namespace
