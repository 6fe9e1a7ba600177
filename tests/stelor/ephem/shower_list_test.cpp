// The meteor shower list: line checks and their error numbers, the night's date, activity across
// the turn of the year, radiant drift, culmination, rising and setting, the table limit and the
// report texts, and the shipped list read from its file.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/astro/astro_constants.h"
#include "common/astro/plate.h"
#include "common/core/calendar_days.h"
#include "stelor/ephem/active_showers.h"
#include "stelor/ephem/radiant.h"
#include "stelor/ephem/shower_list.h"

namespace {

namespace ep = stelor::ephem;

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

// Appends each fragment in the order it arrives, so a test can compare a whole report, line breaks
// included, with one expected string. The text is not cleared between calls. A test that needs
// only one report uses a fresh object.
struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// Has padded columns and explicit plus signs, unlike the single-spaced lines of the cases below.
// It also serves as the valid second line of the corrupt list file at the end.
const char* const kGoodLine =
    "PER  Perseids            07/17 08/24 08/12   48.0 +58.0  1.35 +0.12  5  59 2.2";

// Returns only the error number and drops the parsed fields. The length comes from the string
// object, not from a search for a terminator, so a line with a zero byte inside is handed over at
// its full length.
int parse(const std::string& line) {
    ep::ShowerLine s;
    return ep::parse_shower_line(line.c_str(), line.size(), s);
}

// Greenwich mean sidereal time at 0h UT in hours (Meeus, Astronomical Algorithms, eq. 12.3),
// computed here from the Julian Date of the Gregorian calendar date.
double gmst_0h_hours(int year, int month, int day) {
    int y = year, m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year and lets the month term below work without a leap year case.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // The Gregorian century correction. For 2025, a is 20 and b is 2 - 20 + 5 = -13. August 12
    // then gives 2462150 + 275 + 12 - 13 - 1524.5 = 2460899.5, the Julian Date at 0h.
    const int a = y / 100, b = 2 - a + a / 4;
    const double jd =
        std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b - 1524.5;
    // Julian centuries from the epoch J2000. For 2025 August 12 this is 9354.5 / 36525 = 0.25611,
    // which leads to about 320.70 degrees after whole turns are removed, or 21.380 hours.
    const double t = (jd - 2451545.0) / 36525.0;
    double deg = 100.46061837 + 36000.770053608 * t + 0.000387933 * t * t;
    deg = std::fmod(deg, 360.0);
    // fmod keeps the sign of its first argument, and t is negative for dates before 2000, so a
    // negative remainder needs one more turn to land in [0, 360).
    if (deg < 0) deg += 360.0;
    return deg / 15.0;
}

// Passes the date correction as false, so the night keeps the date given here although 20.0 is
// after noon. The table tests can therefore name the active day directly.
ep::ShowerNight night_of(int year, int month, int day, double lat = 50.0, double lon = 10.0) {
    return ep::make_shower_night({day, month, year}, 20.0, false, lat, lon);
}

// Starts from a fresh reading and an empty table, so one table and one reading can serve several
// texts in the same test without line numbers, errors or showers carried over. The reading holds a
// plain pointer to the table, which must stay alive while the reading is used.
bool read_text(const std::string& text, const ep::ShowerNight& night, ep::ActiveShowerTable& t,
               ep::ShowerListReading& reading) {
    reading = ep::ShowerListReading{};
    reading.table = &t;
    t.count = 0;
    return ep::take_shower_list_text(reading, night, text.data(), text.size());
}

// March 1 of 2100 is expected as day 61 (31 + 29 + 1), because the Gregorian exception for century
// years is not applied. February 29 exists in 2024 but not in 2023, where March 1 is day 60.
// Months and days outside the calendar give -1, also for zero and negative values.
TEST(DayOfYear, CalendarWithoutCenturyRule) {
    struct Case {
        int month, day, year, expected;
    } cases[] = {
        {1, 1, 2023, 1},   {12, 31, 2023, 365}, {12, 31, 2024, 366}, {2, 29, 2023, 60},
        {3, 1, 2023, 60},  {3, 1, 2024, 61},    {2, 28, 2024, 59},   {3, 1, 2100, 61},
        {2, 30, 2024, -1}, {4, 31, 2023, -1},   {13, 1, 2023, -1},   {0, 5, 2023, -1},
        {1, 0, 2023, -1},  {1, 32, 2023, -1},   {6, 30, 2023, 181},  {-1, 10, 2023, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ep::day_of_year(c.month, c.day, c.year), c.expected)
            << c.month << "/" << c.day << "/" << c.year;
}

// Lines carry no year, so 02/29 must pass while 02/30 fails. One accepted line sits on several
// limits at once: RA 0, Dec -90, drifts 6 and 2.5, diameter 0, velocity 12 and index 1.5. A
// declination of nan must be refused too. A check that only asks whether the value is below or
// above a limit would let it through, since comparisons with NaN are false.
TEST(ShowerLine, ChecksAndTheirErrorNumbers) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {kGoodLine, 0},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2\r", 0},
        {"XYZ Leap 02/29 03/05 02/29 48.0 58.0 1.35 0.12 5 59 2.2", 0},
        {"XYZ Leap 02/30 03/05 03/01 48.0 58.0 1.35 0.12 5 59 2.2", 1},
        {"XYZ Bad 07/17 13/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2", 1},
        {"XYZ Bad 0717 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2", 1},
        {"XYZ Bad 07/17 08/24 08/12/01 48.0 58.0 1.35 0.12 5 59 2.2", 1},
        {"PERS Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2", 2},
        {"PE Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2", 2},
        {"PER Perseids 07/17 08/24 08/12 360.0 58.0 1.35 0.12 5 59 2.2", 3},
        {"PER Perseids 07/17 08/24 08/12 -0.1 58.0 1.35 0.12 5 59 2.2", 3},
        {"PER Perseids 07/17 08/24 08/12 48.0 90.5 1.35 0.12 5 59 2.2", 3},
        {"PER Perseids 07/17 08/24 08/12 48.0 nan 1.35 0.12 5 59 2.2", 3},
        {"PER Perseids 07/17 08/24 08/12 0.0 -90 6 2.5 0 12 1.5", 0},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 6.01 0.12 5 59 2.2", 4},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 -1.51 0.12 5 59 2.2", 4},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 2.6 5 59 2.2", 4},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 21 59 2.2", 5},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5.0 59 2.2", 5},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 -1 59 2.2", 5},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 73 2.2", 6},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 11 2.2", 6},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 4.01", 7},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 1.4", 7},
        // The highest failing check wins.
        {"PERS Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 80 2.2", 6},
        {"PERS Perseids 02/30 08/24 08/12 400 58.0 1.35 0.12 5 59 2.2", 3},
        // A missing field fails its own check; text after the twelfth field fails the last one.
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59", 7},
        {"PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2 extra", 7},
        {"PER Southern Taurids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2", 7},
    };
    // In the lines with several faults, velocity 80 (6) wins over the code PERS (2), and RA 400
    // (3) wins over both that code and the date 02/30 (1). The name with a space shifts all later
    // fields by one, which leaves text after the twelfth field, so it ends as error 7.
    for (const Case& c : cases) EXPECT_EQ(parse(c.line), c.error) << c.line;
}

TEST(ShowerLine, FieldsAndNameCut) {
    const std::string line =
        "ABC AVeryLongShowerNameOfManyLetters 12/28 01/05 01/01 10.5 -20.25 0.5 -0.25 7 33 3.5";
    ep::ShowerLine s;
    ASSERT_EQ(ep::parse_shower_line(line.c_str(), line.size(), s), 0);
    EXPECT_STREQ(s.code, "ABC");
    // The name in the line has 32 letters and is cut to its first 19 without an error. The fields
    // after it must still be read from their own places, which the checks below confirm.
    EXPECT_STREQ(s.name, "AVeryLongShowerName");
    // The begin lies in December and the end in January. The parser keeps both as written and does
    // not demand that the begin come first in the year.
    EXPECT_EQ(s.begin_month, 12);
    EXPECT_EQ(s.begin_day, 28);
    EXPECT_EQ(s.end_month, 1);
    EXPECT_EQ(s.end_day, 5);
    EXPECT_DOUBLE_EQ(s.ra_deg, 10.5);
    EXPECT_DOUBLE_EQ(s.dec_deg, -20.25);
    EXPECT_DOUBLE_EQ(s.drift_dec_deg_per_day, -0.25);
    EXPECT_EQ(s.diameter_deg, 7);
    EXPECT_EQ(s.velocity_km_s, 33);
    EXPECT_DOUBLE_EQ(s.population_index, 3.5);
    // Zero bytes inside a field are no part of a valid number.
    std::string zero = "PER Perseids 07/17 08/24 08/12 48.0 58.0 1.35 0.12 5 59 2.2";
    // Replaces the decimal point of the last field, 2.2. A number parser that stops at the zero
    // byte would see 2, which lies inside the permitted range, and accept the line. The full field
    // length has to be checked to get error 7.
    zero[zero.size() - 2] = '\0';
    EXPECT_EQ(parse(zero), 7);
}

// The date moves only when the correction is on and the time is later than 12.0: exactly noon
// stays, 12.5 moves. The cases cover the ends of a month and a year, and February in a leap year
// and in a common year.
TEST(NightDate, DateCorrectionMovesToTheNextDay) {
    struct Case {
        core::CivilDate today;
        double hours;
        bool correction;
        core::CivilDate expected;
    } cases[] = {
        {{31, 12, 2024}, 23.0, true, {1, 1, 2025}},   {{31, 12, 2024}, 23.0, false, {31, 12, 2024}},
        {{31, 12, 2024}, 11.0, true, {31, 12, 2024}}, {{31, 12, 2024}, 12.0, true, {31, 12, 2024}},
        {{28, 2, 2024}, 22.0, true, {29, 2, 2024}},   {{28, 2, 2023}, 22.0, true, {1, 3, 2023}},
        {{29, 2, 2024}, 22.0, true, {1, 3, 2024}},    {{30, 4, 2023}, 12.5, true, {1, 5, 2023}},
        {{11, 8, 2025}, 21.0, true, {12, 8, 2025}},
    };
    for (const Case& c : cases) {
        const core::CivilDate d = ep::shower_night_date(c.today, c.hours, c.correction);
        EXPECT_EQ(d.day, c.expected.day) << c.today.day << "." << c.today.month << " " << c.hours;
        EXPECT_EQ(d.month, c.expected.month) << c.today.day << "." << c.today.month;
        EXPECT_EQ(d.year, c.expected.year) << c.today.day << "." << c.today.month;
    }
}

// At 18.0 with the correction on, each date must step to its calendar successor. The span contains
// February 29 of 2000, a century year that is a leap year, with a common year on either side.
TEST(NightDate, EveryDayFrom1999To2001StepsLikeTheCalendar) {
    calendar_test::for_each_day(1999, 2001, [](core::CivilDate day, core::CivilDate next) {
        ASSERT_TRUE(calendar_test::same(ep::shower_night_date(day, 18.0, true), next))
            << day.day << "." << day.month << "." << day.year;
    });
}

TEST(Activity, RangesAcrossTheTurnOfTheYear) {
    // Gives begin 362 and end 5. A begin later than the end means the range wraps, so a day
    // belongs to it when it is at least 362 or at most 5: days 364 and 2 are in, 354 and 6 are
    // out. Both end days count as active.
    const int begin = ep::day_of_year(12, 28, 2023), end = ep::day_of_year(1, 5, 2023);
    EXPECT_TRUE(ep::is_active_on(ep::day_of_year(1, 2, 2023), begin, end));
    EXPECT_TRUE(ep::is_active_on(ep::day_of_year(12, 30, 2023), begin, end));
    EXPECT_TRUE(ep::is_active_on(begin, begin, end));
    EXPECT_TRUE(ep::is_active_on(end, begin, end));
    EXPECT_FALSE(ep::is_active_on(ep::day_of_year(12, 20, 2023), begin, end));
    EXPECT_FALSE(ep::is_active_on(ep::day_of_year(1, 6, 2023), begin, end));
    // An ordinary range.
    EXPECT_TRUE(ep::is_active_on(224, 198, 236));
    // 198 and 236 are July 17 and August 24 of a common year. The days directly outside the range
    // must be inactive, which catches a limit that is wrong by one.
    EXPECT_FALSE(ep::is_active_on(237, 198, 236));
    EXPECT_FALSE(ep::is_active_on(197, 198, 236));
}

TEST(Radiant, DriftAcrossTheYearBoundaryAndFullTurns) {
    // Quadrantids, maximum January 4, on December 30 of a common year: five days before.
    ep::RadiantPosition p = ep::drift_radiant(230.0, 49.0, 0.80, -0.20, -5);
    EXPECT_NEAR(p.ra_deg, 226.0, 1e-9);
    EXPECT_NEAR(p.dec_deg, 50.0, 1e-9);
    // Seven days after a maximum on December 28.
    p = ep::drift_radiant(355.0, 10.0, 1.0, 0.5, 7);
    EXPECT_NEAR(p.ra_deg, 2.0, 1e-9);
    EXPECT_NEAR(p.dec_deg, 13.5, 1e-9);
    // A large drift over many days is still brought into [0, 360).
    p = ep::drift_radiant(350.0, 0.0, 6.0, 0.0, 100);
    EXPECT_NEAR(p.ra_deg, 230.0, 1e-9);
    p = ep::drift_radiant(10.0, 0.0, -1.5, 0.0, -170);
    EXPECT_NEAR(p.ra_deg, 265.0, 1e-9);
    // Over the pole the radiant continues on the other side.
    p = ep::drift_radiant(100.0, 85.0, 0.0, 2.5, 4);
    EXPECT_NEAR(p.dec_deg, 85.0, 1e-9);
    EXPECT_NEAR(p.ra_deg, 280.0, 1e-9);
    p = ep::drift_radiant(100.0, -85.0, 0.0, -2.5, 4);
    EXPECT_NEAR(p.dec_deg, -85.0, 1e-9);
    EXPECT_NEAR(p.ra_deg, 280.0, 1e-9);
    // Past both poles (a maximum far outside the activity period).
    // 89.9 + 432.5 = 522.4: once round (162.4), then over the north pole to 17.6 on the
    // opposite hour circle.
    p = ep::drift_radiant(10.0, 89.9, 0.0, 2.5, 173);
    EXPECT_NEAR(p.dec_deg, 17.6, 1e-9);
    EXPECT_NEAR(p.ra_deg, 190.0, 1e-9);
    // 89.9 - 432.5 = -342.6: the same as +17.4 on the same hour circle.
    p = ep::drift_radiant(10.0, 89.9, 0.0, -2.5, 173);
    EXPECT_NEAR(p.dec_deg, 17.4, 1e-9);
    EXPECT_NEAR(p.ra_deg, 10.0, 1e-9);
}

TEST(Radiant, DaysFromTheMaximumOnBothSidesOfTheTurnOfTheYear) {
    struct Case {
        core::CivilDate night;
        int max_month, max_day, days;
    };
    // The Quadrantids' maximum on January 4, before and after December 31 of a leap year (2024)
    // and of a common year (2023); a maximum on December 28 seen from January; a maximum in
    // the middle of the year.
    const Case cases[] = {
        {{30, 12, 2024}, 1, 4, -5}, {{31, 12, 2024}, 1, 4, -4}, {{1, 1, 2025}, 1, 4, -3},
        {{30, 12, 2023}, 1, 4, -5}, {{31, 12, 2023}, 1, 4, -4}, {{1, 1, 2024}, 1, 4, -3},
        {{4, 1, 2025}, 12, 28, 7},  {{4, 1, 2024}, 12, 28, 7},  {{28, 2, 2024}, 3, 1, -2},
        {{28, 2, 2023}, 3, 1, -1},  {{12, 8, 2024}, 8, 12, 0},  {{20, 7, 2024}, 1, 4, -168},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ep::days_from_maximum(c.night, c.max_month, c.max_day), c.days)
            << c.night.year << "-" << c.night.month << "-" << c.night.day;
}

TEST(ShowerListFile, QuadrantidsOnDecember30OfALeapYear) {
    // QUA: maximum January 4 at (230.0, 49.0), drift (0.80, -0.20) per day: five days before the
    // maximum the radiant stands at (15.07 h, 50.0) in a leap year as in a common year.
    const char* text = "QUA Quadrantids 12/28 01/12 01/04 230.0 49.0 0.80 -0.20 5 41 2.1\n";
    for (int year : {2023, 2024}) {
        ep::ActiveShowerTable table;
        ep::ShowerListReading reading;
        reading.table = &table;
        const ep::ShowerNight night =
            ep::make_shower_night({30, 12, year}, 20.0, false, 50.0, 10.0);
        ASSERT_TRUE(ep::take_shower_list_text(reading, night, text, std::strlen(text))) << year;
        ASSERT_EQ(table.count, 1) << year;
        EXPECT_NEAR(table.showers[0].ra_rad / astro::pi * 12.0, 226.0 / 15.0, 1e-5) << year;
        EXPECT_NEAR(table.showers[0].dec_rad / astro::pi * 180.0, 50.0, 1e-4) << year;
    }
}

TEST(Radiant, CulminationWithZenithAttraction) {
    // At the zenith there is no attraction.
    ep::Culmination c = ep::culmination_of(50.0, 50.0, 30);
    EXPECT_NEAR(c.alt_deg, 90.0, 1e-9);
    // On the horizon a slow meteor's radiant is lifted most: 45 - asin(sin 45 * vg/V).
    c = ep::culmination_of(-40.0, 50.0, 12);
    EXPECT_NEAR(c.geometric_alt_deg, 0.0, 1e-9);
    // The listed velocity goes in as V, and the square root of 19 is vg, from 12 * 12 - 125 = 19.
    // Then vg/V is 0.363, the arcsine is 14.88 degrees, and 45 - 14.88 gives the 30.12 checked
    // below. The 45 is half the zenith distance of 90 degrees.
    EXPECT_NEAR(c.attraction_deg, 45.0 - std::asin(std::sqrt(0.5) * std::sqrt(19.0) / 12.0) / kDeg,
                1e-9);
    EXPECT_NEAR(c.attraction_deg, 30.117, 0.001);
    // North of the zenith: h = 90 - |lat - dec|.
    c = ep::culmination_of(80.0, 50.0, 60);
    EXPECT_NEAR(c.geometric_alt_deg, 60.0, 1e-9);
    EXPECT_GT(c.attraction_deg, 0.0);
    // The same relation at zenith distance 30: vg is the square root of 3600 - 125, or 58.95, and
    // 15 - asin(sin 15 * 58.95 / 60) is about 0.269 degrees. Fast radiants high in the sky are
    // hardly moved.
    EXPECT_NEAR(c.attraction_deg, 0.268, 0.001);
}

TEST(Radiant, CircumpolarAndRisingRadiants) {
    ep::Culmination c = ep::culmination_of(80.0, 50.0, 60);
    ep::RadiantRiseSet rs = ep::radiant_rise_set(80.0, 50.0, 60, c.attraction_deg, 3.0);
    // The lowest altitude is 80 + 50 - 90 = 40 degrees, so the radiant does not set. Rise 0 and
    // set 24 then mean the whole day and do not depend on the culmination time passed in. For the
    // southern case below, the lowest altitude is 60 + 35 - 90 = 5.
    EXPECT_TRUE(rs.circumpolar);
    EXPECT_EQ(rs.rise_hours, 0.0);
    EXPECT_EQ(rs.set_hours, 24.0);
    // The southern sky seen from the south.
    c = ep::culmination_of(-60.0, -35.0, 40);
    rs = ep::radiant_rise_set(-60.0, -35.0, 40, c.attraction_deg, 3.0);
    EXPECT_TRUE(rs.circumpolar);

    // Orionids from 50 deg north: the geometric half arc from cos H = -tan(lat) tan(dec), a
    // little longer because the zenith attraction lifts the radiant above the horizon earlier.
    const double lat = 50.0, dec = 16.0, culm = 5.0;
    c = ep::culmination_of(dec, lat, 66);
    rs = ep::radiant_rise_set(dec, lat, 66, c.attraction_deg, culm);
    ASSERT_FALSE(rs.circumpolar);
    const double geometric = std::acos(-std::tan(lat * kDeg) * std::tan(dec * kDeg)) / kDeg / 15.0;
    // Culmination at 5h with a half arc of over 7 hours puts the rise on the evening before, near
    // 21.6h. Adding 24 before fmod turns the negative difference into the true arc length.
    const double half = std::fmod(culm - rs.rise_hours + 24.0, 24.0);
    // Rise and set must lie equally far from the culmination, so one half arc is enough for the
    // checks that follow.
    EXPECT_NEAR(std::fmod(rs.set_hours + 24.0 - culm, 24.0), half, 1e-6);
    EXPECT_GT(half, geometric);
    // The radiant's geometric altitude at that hour angle lies below the horizon, by less than
    // the attraction at the horizon (0.83 deg for 66 km/s).
    const double h =
        std::asin(std::sin(lat * kDeg) * std::sin(dec * kDeg) +
                  std::cos(lat * kDeg) * std::cos(dec * kDeg) * std::cos(half * 15.0 * kDeg)) /
        kDeg;
    // The upper bound shows that the attraction was really applied at the horizon: a purely
    // geometric arc would give 0 here.
    EXPECT_LT(h, -0.3);
    EXPECT_GT(h, -0.83);
}

// Builds one valid list line, line feed included, named "Test" plus the code. The drift is zero,
// so the radiant stays at the given position on whatever night it is read, and a test can compare
// coordinates without counting days.
std::string shower(const char* code, const char* dates, double ra, double dec) {
    char line[200];
    std::snprintf(line, sizeof line, "%s Test%s %s %.1f %.1f 0.0 0.0 5 40 2.5\n", code, code, dates,
                  ra, dec);
    return line;
}

TEST(ShowerTable, SelectionLimitsAndDuplicates) {
    const ep::ShowerNight night = night_of(2025, 8, 12);
    std::string text = "! comment line\n\n   \n";
    // Thirty different codes, all active the whole year and, at declination 60 seen from latitude
    // 50, none of them setting. Only the table limit can leave any out. Reaching it is not an
    // error: the reading succeeds and keeps the showers that come first in the list.
    for (int i = 0; i < 30; ++i) {
        char code[4];
        std::snprintf(code, sizeof code, "A%02i", i);
        text += shower(code, "01/01 12/31 06/01", 10.0 * i, 60.0);
    }
    auto table = std::make_unique<ep::ActiveShowerTable>();
    ep::ShowerListReading reading;
    ASSERT_TRUE(read_text(text, night, *table, reading));
    EXPECT_EQ(table->count, ep::max_active_showers);
    EXPECT_STREQ(table->showers[23].code, "A23");

    // Inactive, below the horizon, twice the same code: left out without error.
    text = shower("PER", "07/17 08/24 08/12", 48.0, 58.0) +
           shower("QUA", "12/28 01/12 01/04", 230.0, 49.0) +
           shower("LOW", "01/01 12/31 06/01", 100.0, -60.0) +
           shower("PER", "01/01 12/31 06/01", 200.0, 10.0) +
           shower("CAP", "07/03 08/15 07/30", 307.0, -10.0);
    ASSERT_TRUE(read_text(text, night, *table, reading));
    // On August 12 only PER and CAP remain. QUA is out of its range, and LOW culminates at 90 -
    // 110 = -20 degrees. The second PER is active and visible, but its code is already taken, so
    // the entry at RA 48 stays.
    ASSERT_EQ(table->count, 2);
    EXPECT_STREQ(table->showers[0].code, "PER");
    EXPECT_NEAR(table->showers[0].ra_rad, 48.0 * kDeg, 1e-6);
    EXPECT_STREQ(table->showers[1].code, "CAP");
    // Lines that add no shower are counted too. Error messages rely on this to name the line as an
    // editor would show it.
    EXPECT_EQ(reading.line_number, 5);
}

TEST(ShowerTable, FirstBadLineEndsTheReading) {
    const ep::ShowerNight night = night_of(2025, 8, 12);
    const std::string text = "! list\n" + shower("PER", "07/17 08/24 08/12", 48.0, 58.0) +
                             "CAP Capricornids 07/03 08/15 07/30 307 -10 0.96 0.24 8 80 2.5\n" +
                             "XXXX bad 02/30 08/15 07/30 307 -10 0.96 0.24 8 22 2.5\n";
    auto table = std::make_unique<ep::ActiveShowerTable>();
    ep::ShowerListReading reading;
    EXPECT_FALSE(read_text(text, night, *table, reading));
    EXPECT_EQ(reading.error, ep::shower_line_bad_velocity);
    EXPECT_EQ(reading.error_line, 3);
    Messages m;
    ep::report_shower_list_error(reading.error, reading.error_line, m);
    EXPECT_EQ(m.text, "\nERROR: The meteor shower list 'stelor.shw' is corrupt!\n"
                      "       Invalid geocentric velocity (line 3)!\n");
    // An overlong shower line is corrupt, an overlong comment is a comment.
    const std::string comment = "!" + std::string(400, 'x') + "\n";
    const std::string overlong = shower("PER", "07/17 08/24 08/12", 48.0, 58.0);
    // Here the shower line still has its normal length. It becomes too long only in the next call,
    // which takes off the line feed and puts 300 spaces before a new one. Its twelve fields stay
    // valid, so the length alone causes the error.
    EXPECT_TRUE(read_text(comment + overlong, night, *table, reading));
    EXPECT_FALSE(read_text(overlong.substr(0, overlong.size() - 1) + std::string(300, ' ') + "\n",
                           night, *table, reading));
    EXPECT_EQ(reading.error, ep::shower_line_bad_population);
}

TEST(ShowerTable, ErrorMessagesOfEveryCheck) {
    const char* const expected[] = {
        "       Invalid activity range (line 7)!\n",
        "       Invalid meteor shower code (line 7)!\n",
        "       Invalid radiant coordinates (line 7)!\n",
        "       Invalid radiant drift (line 7)!\n",
        "       Invalid radiant diameter (line 7)!\n",
        "       Invalid geocentric velocity (line 7)!\n",
        "       Invalid population index (line 7)!\n",
    };
    // Error numbers start at 1 and the array at 0, hence the index e - 1. The order of the texts
    // is the order of the checks in the line parser.
    for (int e = 1; e <= 7; ++e) {
        Messages m;
        ep::report_shower_list_error(e, 7, m);
        EXPECT_EQ(m.text,
                  std::string("\nERROR: The meteor shower list 'stelor.shw' is corrupt!\n") +
                      expected[e - 1]);
    }
}

TEST(ShowerTable, ReportTexts) {
    ep::ActiveShowerTable table;
    ep::ShowerForNight s;
    s.code = "PER";
    s.name = "Perseids";
    s.radiant = {48.0, 58.0};
    s.diameter_deg = 5;
    s.velocity_km_s = 59;
    s.population_index = 2.2;
    ASSERT_TRUE(ep::add_active_shower(table, s, 50.0, 20.0));
    s.code = "ORI";
    s.name = "Orionids";
    s.radiant = {95.0, 16.0};
    s.velocity_km_s = 66;
    ASSERT_TRUE(ep::add_active_shower(table, s, 50.0, 20.0));
    // Culmination: RA/15 - sidereal time at 0h, plus 24 when negative, in UT hours (t_cent 0:
    // the radiant is of J2000.0, no precession).
    EXPECT_NEAR(table.showers[0].culmination_hours, (48.0 / 15.0 - 20.0 + 24.0) / 1.00273790935,
                1e-5);
    EXPECT_NEAR(table.showers[1].culmination_hours, (95.0 / 15.0 - 20.0 + 24.0) / 1.00273790935,
                1e-5);
    Messages m;
    ep::report_active_showers(table, {12, 8, 2025}, m);
    const ep::ActiveShower& o = table.showers[1];
    char rise[40], set[40];
    std::snprintf(rise, sizeof rise, "%02i:%02i", static_cast<int>(o.rise_hours),
                  static_cast<int>((o.rise_hours - std::floor(o.rise_hours)) * 60.0));
    std::snprintf(set, sizeof set, "%02i:%02i", static_cast<int>(o.set_hours),
                  static_cast<int>((o.set_hours - std::floor(o.set_hours)) * 60.0));
    // Altitudes 82 and 56 deg lifted by 0.07 and 0.25 deg; the culmination times 7.2 and
    // 10.333 sidereal hours are 7.180 h and 10.305 h of UT, rounded down to the minute.
    EXPECT_EQ(m.text, std::string("\nNumber of active meteor showers (2025/08/12): 2\n"
                                  "Radiant of Perseids (PER) at (3.20h,58.0\370) is circumpolar.\n"
                                  "It culminates 07:10 at 82.1\370 altitude.\n"
                                  "Radiant of Orionids (ORI) at (6.33h,16.0\370) rises at ") +
                          rise + " and sets at " + set +
                          ".\n"
                          "It culminates 10:18 at 56.3\370 altitude.\n\n");
}

TEST(ShowerTable, CulminationIsTheRadiantsTransitInUtAsErfaFindsIt) {
    // ERFA's transit: the UT at which the local mean sidereal time (eraGmst82 plus the
    // longitude) equals the radiant's right ascension of date (eraPmat76). The log's minute is
    // within 0.05 min of it (the sidereal time at 0h is single precision, 0.15 s); the sidereal
    // hours taken for UT were up to 4 minutes late, the J2000 right ascension up to a minute off.
    struct Case {
        const char* code;
        double ra_deg, dec_deg;
        core::CivilDate date;
        double lat_deg, lon_deg;
    };
    const Case cases[] = {{"PER", 48.0, 58.0, {12, 8, 2025}, 50.0, 13.4},
                          {"QUA", 230.0, 49.0, {4, 1, 2027}, 40.0, -105.0},
                          {"GEM", 112.0, 33.0, {14, 12, 2026}, -33.9, 151.2},
                          {"ORI", 95.0, 16.0, {21, 10, 2049}, 52.5, 0.0}};
    for (const Case& c : cases) {
        const ep::ShowerNight night =
            ep::make_shower_night(c.date, 20.0, false, c.lat_deg, c.lon_deg);
        ep::ActiveShowerTable table;
        ep::ShowerForNight s;
        s.code = c.code;
        s.name = c.code;
        s.radiant = {c.ra_deg, c.dec_deg};
        s.t_cent = night.t_cent;
        s.velocity_km_s = 40;
        ASSERT_TRUE(ep::add_active_shower(table, s, c.lat_deg, night.sidereal_time_0h_hours));
        double djm0 = 0, djm = 0;
        ASSERT_EQ(eraCal2jd(c.date.year, c.date.month, c.date.day, &djm0, &djm), 0);
        double pmat[3][3], p[3], q[3], ra_date = 0, dec_date = 0;
        eraPmat76(djm0, djm, pmat);
        eraS2c(c.ra_deg * ERFA_DD2R, c.dec_deg * ERFA_DD2R, p);
        eraRxp(pmat, p, q);
        eraC2s(q, &ra_date, &dec_date);
        // The first transit after 0h UT of the date, then refined.
        double ut_hours = eraAnp(ra_date - eraGmst82(djm0, djm) - c.lon_deg * ERFA_DD2R) * 12.0 /
                          ERFA_DPI / 1.00273790935;
        for (int i = 0; i < 3; ++i) {
            const double lst = eraGmst82(djm0, djm + ut_hours / 24.0) + c.lon_deg * ERFA_DD2R;
            ut_hours += eraAnpm(ra_date - lst) * 12.0 / ERFA_DPI / 1.00273790935;
        }
        const double culmination = table.showers[0].culmination_hours;
        EXPECT_NEAR(culmination, ut_hours, 0.05 / 60.0) << c.code;
        const double sidereal =
            std::fmod(c.ra_deg / 15.0 - night.sidereal_time_0h_hours + 48.0, 24.0);
        EXPECT_GT(std::fabs(sidereal - ut_hours) * 60.0, 0.3) << c.code;
        std::printf("%s %04d-%02d-%02d: culmination %.4f h UT, ERFA %.4f h (%.2f s); sidereal "
                    "hours %.4f\n",
                    c.code, c.date.year, c.date.month, c.date.day, culmination, ut_hours,
                    (culmination - ut_hours) * 3600.0, sidereal);
    }
}

TEST(ShowerListFile, ShippedListOnTheNightOfThePerseids) {
    auto plate = std::make_unique<astro::Plate>();
    plate->latitude_deg = 50.0f;
    plate->longitude_deg = 10.0f;
    auto table = std::make_unique<ep::ActiveShowerTable>();
    Messages m;
    // The evening of August 11 at 22.5h with the correction on counts as August 12, the day of the
    // Perseid maximum. No drift applies, and the list's own 48.0 and 58.0 must come back. RA 48 is
    // 3.20h in the report.
    ASSERT_TRUE(ep::read_shower_list(STELOR_SOURCE_DIR "/data", {11, 8, 2025}, 22.5, true, *plate,
                                     *table, m))
        << m.text;
    EXPECT_EQ(m.text.rfind("Reading meteor shower list ... ok!\n"
                           "\nNumber of active meteor showers (2025/08/12): ",
                           0),
              0u)
        << m.text;
    EXPECT_NE(m.text.find("Radiant of Perseids (PER) at (3.20h,58.0\370) is circumpolar.\n"),
              std::string::npos)
        << m.text;
    EXPECT_EQ(m.text.substr(m.text.size() - 3), ".\n\n");
    // Points into the table, which the next reading fills again. It is therefore reset and
    // searched for anew after each reading.
    const ep::ActiveShower* per = nullptr;
    for (int i = 0; i < table->count; ++i)
        if (std::string(table->showers[i].code) == "PER") per = &table->showers[i];
    ASSERT_NE(per, nullptr);
    EXPECT_NEAR(per->ra_rad / kDeg, 48.0, 0.01);
    EXPECT_NEAR(per->dec_rad / kDeg, 58.0, 0.01);
    EXPECT_EQ(per->velocity_km_s, 59);
    EXPECT_EQ(per->diameter_deg, 5);
    EXPECT_GE(table->count, 3);
    EXPECT_LE(table->count, ep::max_active_showers);
    // The sidereal time at 0h UT of the night's date is left in the plate record.
    EXPECT_NEAR(plate->sidereal_time_0h_hours,
                std::fmod(gmst_0h_hours(2025, 8, 12) + 10.0 / 15.0, 24.0), 0.002);

    // Three days later the radiant has drifted.
    ASSERT_TRUE(ep::read_shower_list(STELOR_SOURCE_DIR "/data", {15, 8, 2025}, 22.5, false, *plate,
                                     *table, m));
    per = nullptr;
    for (int i = 0; i < table->count; ++i)
        if (std::string(table->showers[i].code) == "PER") per = &table->showers[i];
    ASSERT_NE(per, nullptr);
    // August 15 without the correction is three days after the maximum, so 48 + 4.05 = 52.05 and
    // 58 + 0.36 = 58.36 are expected.
    EXPECT_NEAR(per->ra_rad / kDeg, 48.0 + 3 * 1.35, 0.01);
    EXPECT_NEAR(per->dec_rad / kDeg, 58.0 + 3 * 0.12, 0.01);

    // In March the Perseids are not active.
    ASSERT_TRUE(ep::read_shower_list(STELOR_SOURCE_DIR "/data", {15, 3, 2025}, 22.5, false, *plate,
                                     *table, m));
    for (int i = 0; i < table->count; ++i) EXPECT_STRNE(table->showers[i].code, "PER");
}

TEST(ShowerListFile, MissingFile) {
    auto plate = std::make_unique<astro::Plate>();
    auto table = std::make_unique<ep::ActiveShowerTable>();
    Messages m;
    EXPECT_FALSE(ep::read_shower_list("/nonexistent-directory", {1, 1, 2025}, 20.0, false, *plate,
                                      *table, m));
    EXPECT_EQ(m.text.rfind("Reading meteor shower list ... "
                           "\nERROR: Could not open meteor shower list 'stelor.shw' for read "
                           "(neither in '/nonexistent-directory/' nor in '",
                           0),
              0u)
        << m.text;
    // Only the end of the second folder is compared, since its beginning is not fixed by this
    // test. The first check stops right before it for the same reason.
    EXPECT_NE(m.text.find("/share/stelor/')!\n"), std::string::npos) << m.text;
    EXPECT_EQ(table->count, 0);
}

TEST(ShowerListFile, CorruptFileLeavesNoShowers) {
    std::string pattern = (std::filesystem::temp_directory_path() / "shower-list-XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, so the string must be writable
    // and the folder name may be copied only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    struct Removal {
        std::string dir;
        // Removes the folder on every way out of the test, including the early return of a failed
        // ASSERT. The overload with an error code reports a failure there and does not throw it
        // out of the destructor.
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } removal{dir};
    FILE* f = std::fopen((dir + "/stelor.shw").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("! list\r\n", f);
    std::fputs(kGoodLine, f);
    std::fputs("\r\nGEM Geminids 12/04 12/20 12/14 112 33 1.0 -0.15 5 35 2.6", f); // no line feed
    std::fputs("\nBAD", f);
    std::fclose(f);
    auto plate = std::make_unique<astro::Plate>();
    auto table = std::make_unique<ep::ActiveShowerTable>();
    Messages m;
    EXPECT_FALSE(ep::read_shower_list(dir.c_str(), {12, 8, 2025}, 20.0, false, *plate, *table, m));
    EXPECT_EQ(m.text, "Reading meteor shower list ... "
                      "\nERROR: The meteor shower list 'stelor.shw' is corrupt!\n"
                      "       Invalid population index (line 4)!\n");
    // The Perseids line before the bad one is valid and in its range on August 12. A failed
    // reading must not leave such a partial table behind.
    EXPECT_EQ(table->count, 0);
}

} // namespace
