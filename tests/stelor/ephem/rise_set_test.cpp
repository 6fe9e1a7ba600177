// Rising and setting at the limits of the method, the solar longitude at its reference points
// and the Moon's phase at real quarters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/astro/julian_date.h"
#include "common/astro/mean_obliquity.h"
#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/delta_t.h"
#include "stelor/ephem/earth_position.h"
#include "stelor/ephem/moon_position.h"
#include "stelor/ephem/nutation.h"
#include "stelor/ephem/rise_set_positions.h"
#include "stelor/ephem/rise_transit_set.h"
#include "stelor/ephem/solar_longitude.h"
#include "stelor/ephem/topocentric.h"

namespace {

namespace ep = stelor::ephem;

struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

double centuries(int year, int month, double day) {
    return (astro::julian_date(day, year, month) - 2451545.0) / 36525.0;
}

class RiseSet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        terms_ = new ep::EphemerisTerms;
        Messages m;
        ASSERT_TRUE(ep::read_ephemeris(STELOR_DATA_DIR, *terms_, m)) << m.text;
    }
    static void TearDownTestSuite() { delete terms_; }

    static ep::RiseTransitSet sun(int year, int month, int day, double lat_deg, double lon_deg,
                                  double h0_rad) {
        double t0 = centuries(year, month, day);
        ep::DayPositions p = ep::sun_day_positions(*terms_, t0, ep::nutation(t0).dpsi_rad,
                                                   astro::mean_obliquity(t0));
        return ep::rise_transit_set(t0, p.ra_rad[0], p.dec_rad[0], p.ra_rad[1], p.dec_rad[1],
                                    p.ra_rad[2], p.dec_rad[2], h0_rad, -lon_deg * ep::deg_to_rad,
                                    lat_deg * ep::deg_to_rad);
    }
    static ep::EphemerisTerms* terms_;
};
ep::EphemerisTerms* RiseSet::terms_ = nullptr;

TEST_F(RiseSet, MidnightSunAndPolarNightAtSeventyNorth) {
    ep::RiseTransitSet june = sun(2024, 6, 21, 70.0, 19.0, ep::sun_standard_altitude_rad);
    EXPECT_EQ(june.status, ep::rise_set_always_above);
    // The transit is still refined: local noon at 19 deg east is near 10:45 UT.
    EXPECT_NEAR(june.transit_rad / ep::two_pi * 24.0, 10.75, 0.1);

    ep::RiseTransitSet december = sun(2024, 12, 21, 70.0, 19.0, ep::sun_standard_altitude_rad);
    EXPECT_EQ(december.status, ep::rise_set_never_reaches);
    EXPECT_NEAR(december.transit_rad / ep::two_pi * 24.0, 10.75, 0.1);
    // At -12 degrees the December Sun still makes a twilight.
    EXPECT_EQ(sun(2024, 12, 21, 70.0, 19.0, -12.0 * ep::deg_to_rad).status, ep::rise_set_ok);
}

TEST_F(RiseSet, EventsOfAnOrdinaryDayLieWithinTheDay) {
    for (double lon : {-179.0, -60.0, 0.0, 100.0, 179.9}) {
        ep::RiseTransitSet r = sun(2024, 3, 1, 30.0, lon, ep::sun_standard_altitude_rad);
        ASSERT_EQ(r.status, ep::rise_set_ok) << lon;
        for (double m : {r.rise_rad, r.transit_rad, r.set_rad}) {
            EXPECT_GE(m, 0.0) << lon;
            EXPECT_LE(m, ep::two_pi) << lon;
        }
        // About 11.5 hours of daylight at 30 degrees north on March 1.
        double day_h =
            std::fmod(r.set_rad - r.rise_rad + 2.0 * ep::two_pi, ep::two_pi) / ep::two_pi * 24.0;
        EXPECT_NEAR(day_h, 11.6, 0.2) << lon;
    }
}

TEST(RiseTransitSet, UnusablePositionsStopAfterTheStepLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ep::RiseTransitSet r = ep::rise_transit_set(0.1, nan, nan, nan, nan, nan, nan,
                                                ep::sun_standard_altitude_rad, 0.0, 0.5);
    EXPECT_EQ(r.status, ep::rise_set_no_convergence);
}

TEST(RiseSetPositions, DayStartIsZeroHoursUniversalTime) {
    // 2024-08-12 17:30 UT lies in the day that starts at JD 2460534.5.
    double t = centuries(2024, 8, 12 + 17.5 / 24.0);
    EXPECT_NEAR(ep::day_start_centuries(t) * 36525.0 + 2451545.0, 2460534.5, 1e-6);
    // Just after midnight it is the new day.
    t = centuries(2024, 8, 13 + 0.001);
    EXPECT_NEAR(ep::day_start_centuries(t) * 36525.0 + 2451545.0, 2460535.5, 1e-6);
    // The Moon's standard altitude at its mean distance is about +0.125 deg.
    EXPECT_NEAR(ep::moon_standard_altitude_rad(384400.0) / ep::deg_to_rad, 0.1247, 0.001);
}

TEST(SolarLongitude, ReferencePoints) {
    // J2000.0 itself: the Sun's geometric longitude is 280.37 deg.
    EXPECT_NEAR(ep::solar_longitude(2000, 1, 1, 12, 0), 280.378, 0.01);
    // At the March equinox of 2024 (March 20, 03:06 UT) the Sun is at longitude 0 of the equinox
    // of date, which lies 50.29"/year x 24.2 years = 0.338 deg east of the J2000.0 equinox.
    EXPECT_NEAR(ep::solar_longitude(2024, 3, 20, 3, 6), 360.0 - 0.338, 0.01);
    // And it always stays in [0, 360).
    for (int month = 1; month <= 12; ++month) {
        double l = ep::solar_longitude(2025, month, 15, 0, 0);
        EXPECT_GE(l, 0.0);
        EXPECT_LT(l, 360.0);
    }
}

TEST_F(RiseSet, MoonAtItsQuarters) {
    struct Quarter {
        int day, hour, minute;
        double expected;
    } quarters[] = {{12, 15, 19, 0.5}, {26, 9, 26, -0.5}}; // August 2024, UT
    for (const Quarter& q : quarters) {
        double t =
            centuries(2024, 8, q.day + q.hour / 24.0 + q.minute / 1440.0) + ep::delta_t_centuries;
        ep::EclipticPosition moon = ep::moon_geocentric(t);
        ep::EclipticPosition sun = ep::sun_geocentric(*terms_, t);
        double k = ep::moon_illumination(moon.lon_rad, moon.lat_rad, moon.distance, sun.lon_rad,
                                         sun.distance, ep::nutation(t).dpsi_rad);
        EXPECT_NEAR(k, q.expected, 0.01) << q.day;
    }
}

} // namespace
