// Edge cases of the calendar, sidereal time and coordinate routines, and the worked examples of
// Meeus, Astronomical Algorithms (2nd ed.).
#include "common/astro/angular_separation.h"
#include "common/astro/astro_constants.h"
#include "common/astro/equatorial_to_horizontal.h"
#include "common/astro/julian_date.h"
#include "common/astro/julian_day_number.h"
#include "common/astro/local_sidereal_time.h"
#include "common/astro/mean_obliquity.h"
#include "common/astro/sidereal_angle.h"
#include "common/astro/vector_to_angles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using astro::pi;

TEST(JulianDayNumber, KnownDaysAndCalendarSwitch) {
    struct Case {
        int year, month, day;
        int jdn;
    };
    // The switch drops ten dates but no day: 4 October 1582 is 2299160 and 15 October is 2299161.
    // There is no year 0 either, so 31 December of year -1 (1721423) comes directly before 1
    // January of year 1 (1721424).
    const Case cases[] = {
        {2000, 1, 1, 2451545},   {1582, 10, 15, 2299161}, {1582, 10, 4, 2299160},
        {1858, 11, 17, 2400001}, {1, 1, 1, 1721424},      {-1, 12, 31, 1721423},
        {-4713, 1, 1, 0},        {2024, 2, 29, 2460370},  {2024, 3, 1, 2460371},
    };
    for (const Case& c : cases)
        EXPECT_EQ(astro::julian_day_number(c.year, c.month, c.day), c.jdn)
            << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(astro::julian_day_number(1582, 10, 15) - astro::julian_day_number(1582, 10, 4), 1);
}

TEST(JulianDate, ExamplesAndYearStartingInMarch) {
    struct Case {
        double day;
        int year, month;
        double jd;
    };
    // The day carries the time as a fraction and comes before the year and month in the call.
    // Julian dates begin at noon, so 0h ends in .5: 27.0 January 1987 is 2446822.5, while 1.5
    // January 2000 is the whole number 2451545.0.
    const Case cases[] = {
        {1.5, 2000, 1, 2451545.0},  {4.81, 1957, 10, 2436116.31}, {27.0, 1987, 1, 2446822.5},
        {19.5, 1988, 6, 2447332.0}, {1.0, 1600, 1, 2305447.5},    {31.0, 1600, 12, 2305812.5},
        {1.0, 1900, 1, 2415020.5},  {29.0, 2000, 2, 2451603.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(astro::julian_date(c.day, c.year, c.month), c.jd, 1e-9)
            << c.year << "-" << c.month << "-" << c.day;
    // Whole and half days are exact in a double at this size, so these checks can ask for equality
    // where the table needs a tolerance for fractions such as 4.81.
    EXPECT_EQ(astro::julian_date(1.5, 2000, 1), 2451545.0);
    // January and February count with the previous year: February 2000 has 29 days, 1999 28.
    EXPECT_EQ(astro::julian_date(1.0, 2000, 3) - astro::julian_date(1.0, 2000, 2), 29.0);
    EXPECT_EQ(astro::julian_date(1.0, 1999, 3) - astro::julian_date(1.0, 1999, 2), 28.0);
    // The step over New Year crosses from the last month of one counting year into January, which
    // still counts with that year, and must be one day.
    EXPECT_EQ(astro::julian_date(1.0, 2000, 1) - astro::julian_date(31.0, 1999, 12), 1.0);
}

TEST(LocalSiderealTime, StaysInRangeForEveryLongitude) {
    for (int year = 1990; year <= 2099; year += 1)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 28; day += 3)
                for (float longitude = -180.0f; longitude <= 180.0f; longitude += 0.5f) {
                    const float lst = astro::local_sidereal_time_0h(day, month, year, longitude);
                    ASSERT_GE(lst, 0.0f);
                    // The upper bound is strict: a result just below 24 that rounds to 24.0f when
                    // narrowed to float would fail here.
                    ASSERT_LT(lst, 24.0f);
                }
}

TEST(LocalSiderealTime, MeeusExampleAtZeroHours) {
    // 1987 April 10, 0h UT: mean sidereal time at Greenwich 13h10m46.3668s.
    const double greenwich = 13.0 + 10.0 / 60.0 + 46.3668 / 3600.0;
    EXPECT_NEAR(astro::local_sidereal_time_0h(10, 4, 1987, 0.0f), greenwich, 1e-4);
    // Longitude counts positive to the east, 15 degrees to the hour. From 13.1796 h at Greenwich,
    // -180 degrees gives 1.1796 h, and 165 degrees adds 11 h to reach 24.1796, which wraps to
    // 0.1796 h.
    EXPECT_NEAR(astro::local_sidereal_time_0h(10, 4, 1987, -180.0f), greenwich - 12.0, 1e-4);
    EXPECT_NEAR(astro::local_sidereal_time_0h(10, 4, 1987, 165.0f), greenwich + 11.0 - 24.0, 1e-4);
}

TEST(LocalSiderealTime, ElapsedSiderealHours) {
    // The argument is in days and the result in sidereal hours. It is an interval, not a clock
    // reading, so it may exceed 24 and keeps its sign.
    EXPECT_NEAR(astro::sidereal_hours_elapsed(1.0), 24.0657, 1e-4);
    EXPECT_DOUBLE_EQ(astro::sidereal_hours_elapsed(0.0), 0.0);
    EXPECT_NEAR(astro::sidereal_hours_elapsed(-0.5), -12.0329, 1e-4);
}

TEST(SiderealAngle, MeeusExampleAndRange) {
    // 1987 April 10, 19h21m00s UT: 8h34m57.0896s = 128.7378734 degrees.
    const double jd = astro::julian_date(10.0 + (19.0 + 21.0 / 60.0) / 24.0, 1987, 4);
    // The argument is in Julian centuries of 36525 days from 2451545.0, negative for dates before
    // 2000.
    const double theta = astro::sidereal_angle((jd - 2451545.0) / 36525.0);
    EXPECT_NEAR(theta * astro::degrees_per_radian, 128.7378734, 1e-5);
    // A step of 0.0123 centuries is 449.2575 days, so the samples fall at changing times of day.
    // Negative t matters because a plain fmod would keep the sign and leave the angle below 0.
    for (double t = -2.0; t <= 2.0; t += 0.0123) {
        const double a = astro::sidereal_angle(t);
        ASSERT_GE(a, 0.0);
        ASSERT_LT(a, 2.0 * pi);
    }
}

TEST(MeanObliquity, MeeusExample) {
    // 1987 April 10, 0h TD: 23 deg 26' 27.407".
    const double t = -0.127296372348;
    const double expected = (23.0 + 26.0 / 60.0 + 27.407 / 3600.0) * astro::radians_per_degree;
    // There are about 206264.8 arcseconds in a radian, so the tolerance is a thousandth of an
    // arcsecond, the last digit of the printed example.
    EXPECT_NEAR(astro::mean_obliquity(t), expected, 0.001 / 206264.8);
    // At t = 0 only the constant term is left: 84381.448 arcseconds, or 23 deg 26' 21.448".
    EXPECT_NEAR(astro::mean_obliquity(0.0), 84381.448 / 206264.80624709636, 1e-15);
}

TEST(EquatorialToHorizontal, AzimuthConventions) {
    // Site at latitude 50; an object on the meridian north or south of the zenith, or on the
    // equator six hours east or west. Astrometric: degrees from north through east;
    // ephemeris: radians from south through west.
    struct Case {
        const char* where;
        float hour_angle_hours, dec_deg;
        float az_north_deg;
        double az_south_rad;
    };
    const Case cases[] = {
        {"north", 0.0f, 70.0f, 0.0f, pi},
        {"south", 0.0f, 10.0f, 180.0f, 0.0},
        {"east", -6.0f, 0.0f, 90.0f, 1.5 * pi},
        {"west", 6.0f, 0.0f, 270.0f, 0.5 * pi},
    };
    const float latitude = 50.0f;
    for (const Case& c : cases) {
        // The starting values lie outside what the cases expect, so an output left unset would
        // show.
        float az = -1, alt = -1;
        // Hour angle is sidereal time minus right ascension, so adding it to 3 h places the
        // object. The east case passes a sidereal time of -3 h, which the routine must accept
        // without prior reduction.
        astro::equatorial_to_horizontal(3.0f, c.dec_deg, 3.0f + c.hour_angle_hours, latitude, az,
                                        alt);
        EXPECT_NEAR(az, c.az_north_deg, 1e-4) << c.where;
        double alt_rad = -1, az_rad = -1;
        astro::equatorial_to_horizontal_rad(1.0, c.dec_deg * astro::radians_per_degree,
                                            1.0 + c.hour_angle_hours * astro::radians_per_hour,
                                            latitude * astro::radians_per_degree, alt_rad, az_rad);
        // South is expected as 0, but rounding may give a value just under 2 pi. The shift of 1e-9
        // carries that over the wrap before fmod and stays far inside the tolerance of 1e-6.
        EXPECT_NEAR(std::fmod(az_rad + 1e-9, 2.0 * pi), c.az_south_rad, 1e-6) << c.where;
        EXPECT_NEAR(alt_rad * astro::degrees_per_radian, alt, 1e-4) << c.where;
    }
    // Due north exactly gives 0, never 360.
    float az = -1, alt = -1;
    // Declination 70 seen from latitude 50 culminates 20 degrees north of the zenith, hence the
    // altitude of 70.
    astro::equatorial_to_horizontal(3.0f, 70.0f, 3.0f, latitude, az, alt);
    EXPECT_EQ(az, 0.0f);
    EXPECT_NEAR(alt, 70.0f, 1e-4);
}

TEST(AngularSeparation, IdenticalAndOppositePositions) {
    // Identical positions give exactly 0 where the float cosine rounds to 1 or above, and no more
    // than the float resolution of acos near 1, sqrt(2*FLT_EPSILON), where it rounds below.
    int rounded_above_one = 0;
    for (float ra = 0.0f; ra < 6.3f; ra += 0.05f)
        for (float dec = -1.55f; dec < 1.56f; dec += 0.05f) {
            const float cr = std::cos(ra), sr = std::sin(ra), sd = std::sin(dec),
                        cd = std::cos(dec);
            // This repeats the cosine of the separation in float to learn which way it rounded.
            // Above 1, acos would give NaN, so the routine has to limit its argument.
            const float c = cd * cd * (cr * cr + sr * sr) + sd * sd;
            const float separation = astro::angular_separation(cr, sr, sd, cd, cr, sr, sd, cd);
            if (c > 1.0f) ++rounded_above_one;
            if (c >= 1.0f)
                ASSERT_EQ(separation, 0.0f);
            else
                ASSERT_LE(separation, std::sqrt(2.0f * FLT_EPSILON));
        }
    // Without this count the loop could pass without having met a cosine above 1, the case it is
    // there for.
    EXPECT_GT(rounded_above_one, 0);
    EXPECT_EQ(astro::angular_separation(1, 0, 1, 0, 1, 0, -1, 0), astro::pi_float);
    EXPECT_NEAR(astro::angular_separation(1, 0, 0, 1, 0, 1, 0, 1), pi / 2, 1e-7);
}

TEST(VectorToAngles, Cases) {
    const float h = static_cast<float>(std::sqrt(0.5));
    struct Case {
        float x, y, z;
        double dec, ra;
    };
    // On the axis x and y are both 0 and the right ascension is expected as 0. Elsewhere it runs
    // from 0 to 2 pi, so (0, -1, 0) gives 1.5 pi and not -pi/2. A z of 1.5, beyond a unit vector,
    // is expected to give -pi/2.
    const Case cases[] = {
        {0, 0, 1, pi / 2, 0},     {0, 0, -1, -pi / 2, 0},   {0, 0, 1.5f, -pi / 2, 0},
        {1, 0, 0, 0, 0},          {0, 1, 0, 0, pi / 2},     {-1, 0, 0, 0, pi},
        {0, -1, 0, 0, 1.5 * pi},  {h, -h, 0, 0, 1.75 * pi}, {-h, -h, 0, 0, 1.25 * pi},
        {-h, h, 0, 0, 0.75 * pi}, {h, 0, h, pi / 4, 0},     {0, h, -h, -pi / 4, pi / 2},
    };
    for (const Case& c : cases) {
        float dec = -9, ra = -9;
        astro::vector_to_angles(c.x, c.y, c.z, dec, ra);
        EXPECT_NEAR(dec, c.dec, 1e-6) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(ra, c.ra, 1e-6) << c.x << " " << c.y << " " << c.z;
    }
}

} // namespace
