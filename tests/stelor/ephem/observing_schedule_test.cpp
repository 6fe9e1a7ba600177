// The night's schedule: the observation window, the refusals, the corrected end and restart
// times and the report texts, for real sites and dates (Berlin in August 2024: sunset 18:36,
// dusk at -12 deg 20:06, dawn 02:16, sunrise 03:46 UT, the Moon rising 12:42 and setting 20:49,
// as PyEphem gives them too).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/astro/ecliptic_to_equatorial.h"
#include "common/astro/julian_date.h"
#include "common/astro/mean_obliquity.h"
#include "stelor/ephem/delta_t.h"
#include "stelor/ephem/moon_position.h"
#include "stelor/ephem/observing_schedule.h"

namespace {

namespace ep = stelor::ephem;

// Collects every message in the order it is sent, so a test can compare a whole report as one
// string or search it for single lines.
struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// Each test gets a fresh fixture object, so the settings, plan and messages start anew, while the
// plate is shared by the whole suite. Because of that, SetUp must write again every plate field
// that a test changes; otherwise the Denver site or the field at the Moon would leak into the next
// test.
class Schedule : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { plate_ = new astro::Plate; }
    static void TearDownTestSuite() { delete plate_; }

    // The common case is the Berlin site with the end at 03:00, after dawn in August, and the
    // restart at 21:00, after dusk. Unless a test changes them, only the end time therefore needs
    // a correction on such a night.
    void SetUp() override {
        plate_->longitude_deg = 13.4f;
        plate_->latitude_deg = 52.5f;
        plate_->altitude_m = 50;
        plate_->alpha0_rad = 1.0f;
        plate_->delta0_rad = 0.8f;
        state_.mode = astro::OperationMode::unguided;
        state_.reference_year = 2024;
        state_.reference_month = 8;
        state_.reference_day = 1;
        state_.reference_hour = 22;
        config_.MaximumSolarAltitude = -12;
        config_.MinimumLunarDistance = 10;
        config_.WaitForDusk = 0;
        config_.AutoRestart = 1;
        config_.RecognitionEndTime = {3, 0, 0};
        config_.RecognitionRestartTime = {21, 0, 0};
    }

    // Only the message text is cleared between calls. The settings are passed on as the last call
    // left them, and plan_night writes corrected times and the waiting flag back into them, so a
    // test that plans twice must set again whatever it needs unchanged.
    bool plan(core::CivilTime now, const char* directory = STELOR_DATA_DIR) {
        messages_.text.clear();
        return ep::plan_night(*plate_, state_, now, config_, directory, messages_, plan_);
    }

    // Points the field centre at the Moon's geocentric place at 2024-08-12 20:00 UT, the
    // reference instant.
    void point_at_moon() {
        state_.reference_day = 12;
        state_.reference_hour = 20;
        // The day is passed with its fraction, here 12.8333 for 20:00; dividing by 24.0 rather
        // than 24 keeps that fraction from being cut to zero.
        double jd = astro::julian_date(12 + 20 / 24.0, 2024, 8);
        // Julian centuries from J2000.0. Delta T is added because the Moon's position is computed
        // for uniform dynamical time, while the instant is given in UT.
        double t = (jd - 2451545.0) / 36525.0 + ep::delta_t_centuries;
        ep::EclipticPosition m = ep::moon_geocentric(t);
        double dec, ra;
        // The declination comes back before the right ascension; swapping the two would compile
        // without complaint and point the field elsewhere.
        astro::ecliptic_to_equatorial(m.lon_rad, m.lat_rad, astro::mean_obliquity(t), dec, ra);
        plate_->alpha0_rad = static_cast<float>(ra);
        plate_->delta0_rad = static_cast<float>(dec);
    }

    // Owned by the suite: created before its first test and deleted after its last.
    static astro::Plate* plate_;
    astro::MappingState state_;
    stelor::config::Config config_;
    ep::NightPlan plan_;
    Messages messages_;
};
astro::Plate* Schedule::plate_ = nullptr;

const core::CivilTime august_12_2000{2024, 8, 12, 20, 0, 0.0};

// The end at 03:00 lies after dawn (02:16) and the restart at 18:00 before dusk (20:06), so both
// are moved. The whole text is compared, which also fixes the blank lines and the order of the two
// warnings. The octal escape \370 is a single byte, the degree sign of code page 437, not UTF-8.
TEST_F(Schedule, FullReportTextsAndBothCorrections) {
    config_.RecognitionRestartTime = {18, 0, 0};
    ASSERT_TRUE(plan(august_12_2000));
    EXPECT_EQ(messages_.text, "Computing position of Moon and Sun ... ok!\n"
                              "\n"
                              "The Moon (phase=+0.53) rises at 12:42 and sets at 20:49.\n"
                              "It culminates 16:50 at 16.0\370 altitude.\n"
                              "Closest approach to the center of field of view: 154.5\370 at "
                              "20:00\n"
                              "The Sun sets at 18:36 and rises at 03:46.\n"
                              "Between 20:06 and 02:16 it is below -12\370 altitude.\n"
                              "\n"
                              "WARNING: Recognition end time is corrected to 02:16!\n"
                              "\n"
                              "WARNING: Recognition restart time is corrected to 20:06!\n"
                              "\n");
    // WARNING1 stands for a corrected end, WARNING2 for a corrected restart and WARNING3 for both;
    // with no correction the string is empty.
    EXPECT_STREQ(plan_.warning, "WARNING3");
    EXPECT_TRUE(plan_.end_time_from_sun);
    // The corrections must reach the settings themselves as well as the plan, with the seconds at
    // zero.
    EXPECT_EQ(config_.RecognitionEndTime.hours, 2);
    EXPECT_EQ(config_.RecognitionEndTime.minutes, 16);
    EXPECT_EQ(config_.RecognitionEndTime.seconds, 0);
    EXPECT_EQ(config_.RecognitionRestartTime.hours, 20);
    EXPECT_EQ(config_.RecognitionRestartTime.minutes, 6);
    EXPECT_EQ(config_.RecognitionRestartTime.seconds, 0);
    EXPECT_EQ(plan_.end_time.hours, 2);
    EXPECT_EQ(plan_.end_time.minutes, 16);
    EXPECT_EQ(plan_.restart_time.hours, 20);
    EXPECT_EQ(plan_.restart_time.minutes, 6);
    char text[64];
    ep::end_time_warning_text(plan_, config_, text, sizeof text);
    EXPECT_STREQ(text, "WARNING: Set recognition end time to 02:16");
    ep::restart_time_warning_text(plan_, config_, text, sizeof text);
    EXPECT_STREQ(text, "WARNING: Set recognition restart time to 20:06");
}

TEST_F(Schedule, EndAtSevenCorrectedToDawnWithoutRestartCorrection) {
    // Without AutoRestart a restart time in daylight stays as it is.
    config_.AutoRestart = 0;
    config_.RecognitionEndTime = {7, 0, 0};
    config_.RecognitionRestartTime = {12, 0, 0};
    ASSERT_TRUE(plan({2024, 8, 12, 22, 0, 0.0}));
    EXPECT_STREQ(plan_.warning, "WARNING1");
    EXPECT_NE(messages_.text.find("WARNING: Recognition end time is corrected to 02:16!\n\n"),
              std::string::npos);
    // The word must be missing from the whole report, so no restart warning was written in any
    // form.
    EXPECT_EQ(messages_.text.find("restart"), std::string::npos);
    EXPECT_EQ(config_.RecognitionEndTime.hours, 2);
    EXPECT_EQ(config_.RecognitionEndTime.minutes, 16);
    EXPECT_EQ(config_.RecognitionEndTime.seconds, 0);
    EXPECT_EQ(config_.RecognitionRestartTime.hours, 12);
    char text[64];
    // With no correction to report, the buffer must hold an empty string and not stay unwritten.
    ep::restart_time_warning_text(plan_, config_, text, sizeof text);
    EXPECT_STREQ(text, "");

    // With AutoRestart the same restart time is moved to dusk, and both are reported.
    config_.AutoRestart = 1;
    // The first call replaced 07:00 with 02:16 in the settings. Without setting it again the end
    // would no longer need correcting, and the result would not be WARNING3.
    config_.RecognitionEndTime = {7, 0, 0};
    ASSERT_TRUE(plan({2024, 8, 12, 22, 0, 0.0}));
    EXPECT_STREQ(plan_.warning, "WARNING3");
    EXPECT_EQ(config_.RecognitionRestartTime.hours, 20);
    EXPECT_EQ(config_.RecognitionRestartTime.minutes, 6);
}

// The end at 02:00 is 16 minutes before dawn and stays as it is; the restart at 19:00 is before
// dusk at 20:06 and is moved.
TEST_F(Schedule, RestartCorrectedAloneIsWarning2) {
    config_.RecognitionEndTime = {2, 0, 0};
    config_.RecognitionRestartTime = {19, 0, 0};
    ASSERT_TRUE(plan(august_12_2000));
    EXPECT_STREQ(plan_.warning, "WARNING2");
    EXPECT_FALSE(plan_.end_time_from_sun);
    EXPECT_EQ(config_.RecognitionEndTime.hours, 2);
    EXPECT_EQ(config_.RecognitionEndTime.minutes, 0);
    char text[64];
    ep::end_time_warning_text(plan_, config_, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(Schedule, ObservationAcrossMidnightMovesTheBaseDate) {
    // 20:00 to 05:00 on the last night of August: the middle (00:30) is on September 1, so the
    // night's day values lie around day 1 of September and the times print as that night's
    // clock times. The restart time 21:00 lies in the dark period on the same scale (the 31st
    // counting as day 0) and is not corrected.
    config_.RecognitionEndTime = {5, 0, 0};
    ASSERT_TRUE(plan({2024, 8, 31, 20, 0, 0.0}));
    const ep::NightEvents& ev = plan_.events;
    // Event times are days of the month with a fraction, and may run below 1: sunset at 17:55 on
    // August 31 is about 0.75 and sunrise at 04:17 on September 1 about 1.18.
    EXPECT_GT(ev.sun_set, 0.0);
    EXPECT_LT(ev.dusk, 1.0);
    EXPECT_GT(ev.dawn, 1.0);
    EXPECT_LT(ev.sun_rise, 1.5);
    EXPECT_LT(ev.dusk, ev.dawn);
    EXPECT_EQ(std::string(plan_.warning), "WARNING1");
    EXPECT_NE(messages_.text.find("The Sun sets at 17:55 and rises at 04:17.\n"), std::string::npos)
        << messages_.text;
    EXPECT_EQ(config_.RecognitionRestartTime.hours, 21);

    // The same across the year's end: December 31 becomes January 1 of the next year.
    config_.RecognitionEndTime = {5, 0, 0};
    ASSERT_TRUE(plan({2024, 12, 31, 20, 0, 0.0}));
    EXPECT_LT(plan_.events.dusk, 1.0);
    EXPECT_GT(plan_.events.dawn, 1.0);
    // Only the tens digit of the minutes is fixed, so a sunset from 15:00 to 15:09 passes.
    EXPECT_NE(messages_.text.find("The Sun sets at 15:0"), std::string::npos) << messages_.text;
}

TEST_F(Schedule, WesternSiteWithDuskAfterZeroHoursUniversalTime) {
    // Denver, 2019-01-09: sunset 23:51 UT on the 8th, dusk 00:55 UT and dawn 13:17 UT on the 9th.
    // Sunset and dusk fall on different UT days; an end at 12:00 lies before dawn and a restart
    // at 01:00 after dusk, so nothing is corrected.
    plate_->longitude_deg = -105.0f;
    plate_->latitude_deg = 40.0f;
    config_.RecognitionEndTime = {12, 0, 0};
    config_.RecognitionRestartTime = {1, 0, 0};
    ASSERT_TRUE(plan({2019, 1, 9, 1, 0, 0.0}));
    EXPECT_STREQ(plan_.warning, "") << messages_.text;
    // 9.0386 is 0.0386 x 24 h = 0.93 h after midnight on the 9th, about 00:55; 8.9943 below is
    // about 23:51 on the 8th. The tolerance of 0.001 day is about 1.4 minutes.
    EXPECT_NEAR(plan_.events.dusk, 9.0386, 0.001);
    EXPECT_NEAR(plan_.events.sun_set, 8.9943, 0.001);
    EXPECT_NE(messages_.text.find("The Sun sets at 23:51 and rises at 14:21.\n"), std::string::npos)
        << messages_.text;
    EXPECT_NE(messages_.text.find("Between 00:55 and 13:17"), std::string::npos) << messages_.text;
}

// At 65 degrees north near the June solstice the Sun's lowest altitude is about 65 + 23.4 - 90 =
// -1.6 degrees, so it never gets down to -12. The full report and the waiting for dusk must both
// refuse such a night, each with its own wording.
TEST_F(Schedule, AlwaysBrightNightIsRefused) {
    plate_->longitude_deg = 25.0f;
    plate_->latitude_deg = 65.0f;
    config_.RecognitionEndTime = {2, 0, 0};
    EXPECT_FALSE(plan({2024, 6, 21, 20, 0, 0.0}));
    const std::string tail = "ERROR: It is always above an altitude of -12\370!\n";
    // Must stop the test on failure: with a shorter text the subtraction in the next line would
    // wrap around and substr would throw.
    ASSERT_GE(messages_.text.size(), tail.size());
    EXPECT_EQ(messages_.text.substr(messages_.text.size() - tail.size()), tail);

    config_.WaitForDusk = 1;
    EXPECT_FALSE(plan({2024, 6, 21, 16, 0, 0.0}));
    EXPECT_NE(messages_.text.find("ERROR: The Sun is always above an altitude of -12\370!\n"),
              std::string::npos)
        << messages_.text;
}

TEST_F(Schedule, LunarDistanceOnlyInUnguidedMode) {
    point_at_moon();
    config_.MinimumLunarDistance = 30;
    EXPECT_FALSE(plan(august_12_2000));
    EXPECT_NE(messages_.text.find("ERROR: The Moon approaches the field of view closer than "
                                  "30\370!\n"),
              std::string::npos)
        << messages_.text;
    EXPECT_LT(plan_.events.closest_deg, 1.0);

    // The field still lies on the Moon and the limit is still 30 degrees, so only the mode can
    // turn the refusal into an accepted night.
    for (astro::OperationMode mode :
         {astro::OperationMode::guided, astro::OperationMode::drifting}) {
        state_.mode = mode;
        EXPECT_TRUE(plan(august_12_2000));
        EXPECT_EQ(messages_.text.find("Closest approach"), std::string::npos) << messages_.text;
        EXPECT_EQ(messages_.text.find("ERROR"), std::string::npos) << messages_.text;
    }
}

TEST_F(Schedule, MoonDownDuringTheWholeObservation) {
    // New Moon on 2024-08-04: the Moon sets before 20:00 and rises after 02:00 UT.
    config_.RecognitionEndTime = {2, 0, 0};
    ASSERT_TRUE(plan({2024, 8, 4, 20, 0, 0.0}));
    EXPECT_NE(messages_.text.find("The Moon is always below the horizon during the "
                                  "observation.\n"),
              std::string::npos)
        << messages_.text;
    // A negative distance marks that there was no approach to measure, so it must not be read as a
    // very close one.
    EXPECT_LT(plan_.events.closest_deg, 0.0);
}

// At 16:00 the Sun is still up, so the plan is to wait until dusk at 20:06, and only the short
// solar report is written. The flag stays set while there is something to wait for.
TEST_F(Schedule, WaitingForDusk) {
    config_.WaitForDusk = 1;
    stelor::time::PcLocalTime pc;
    pc.year = 2024;
    pc.month = 8;
    pc.day = 12;
    pc.hour = 16;
    ASSERT_TRUE(plan(ep::night_clock(pc)));
    EXPECT_EQ(messages_.text, "\nComputing Solar altitude ... ok!\n"
                              "Current Solar altitude is 22\370.\n"
                              "At 20:06 the Sun reaches -12\370 altitude.\n");
    EXPECT_TRUE(plan_.wait_for_start);
    EXPECT_EQ(plan_.start_hour, 20);
    EXPECT_EQ(plan_.start_minute, 6);
    EXPECT_EQ(config_.WaitForDusk, 1);

    // Dark already: no wait, and the flag is cleared.
    ASSERT_TRUE(plan({2024, 8, 12, 23, 0, 0.0}));
    // The flag was still 1 from the first call, so this call also takes the waiting path and
    // itself finds that 23:00 is past dusk.
    EXPECT_FALSE(plan_.wait_for_start);
    EXPECT_EQ(config_.WaitForDusk, 0);
    EXPECT_EQ(messages_.text.substr(0, 33), "\nComputing Solar altitude ... ok!");
    // The last four bytes are the degree sign, the full stop and two line feeds; the altitude
    // before them is left open.
    EXPECT_EQ(messages_.text.substr(messages_.text.size() - 4), "\370.\n\n") << messages_.text;
}

TEST_F(Schedule, StartOfRecognitionGivesTheFullReport) {
    config_.WaitForDusk = 1;
    stelor::time::FrameTime ft;
    // The date is given day first here, unlike the year-first CivilTime used in the other tests.
    ft.date.date = {12, 8, 2024};
    ft.hour = 20;
    ft.minute = 10;
    messages_.text.clear();
    ASSERT_TRUE(ep::plan_recognition_night(*plate_, state_, ft, config_, STELOR_DATA_DIR, messages_,
                                           plan_));
    EXPECT_EQ(config_.WaitForDusk, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the waiting report, which opens with a line feed, would fail it.
    EXPECT_EQ(messages_.text.rfind("Computing position of Moon and Sun ... ok!\n\nThe Moon", 0), 0u)
        << messages_.text;
    EXPECT_NE(messages_.text.find("Between 20:06 and 02:16"), std::string::npos);
}

// The comparison stops just before the second directory searched, so the test does not depend on
// what that path is. The error must follow the opening words directly, without the "ok!".
TEST_F(Schedule, MissingEphemerisFiles) {
    EXPECT_FALSE(plan(august_12_2000, "/nonexistent-ephemeris-directory"));
    EXPECT_EQ(messages_.text.rfind("Computing position of Moon and Sun ... \nERROR: Could not open "
                                   "ephemeris index file 'planets.ndx' for read (neither in "
                                   "'/nonexistent-ephemeris-directory/' nor in '",
                                   0),
              0u)
        << messages_.text;
}

} // namespace
