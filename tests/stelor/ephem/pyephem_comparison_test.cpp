// The Sun and Moon events compared with PyEphem (values in pyephem_fixture.csv, written by
// make_pyephem_fixture.py beside it), over sites from the equator to 70 degrees north and south
// and dates across 2019-2030 in every season. PyEphem is set to the same conventions (no
// refraction, the program's standard altitudes), so the differences left are those of the
// models: constant Delta T, mean sidereal time, the Moon's parallax taken at noon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/astro/julian_date.h"
#include "common/astro/mean_obliquity.h"
#include "common/astro/sidereal_angle.h"
#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/delta_t.h"
#include "stelor/ephem/earth_position.h"
#include "stelor/ephem/ephemeris_file.h"
#include "stelor/ephem/moon_position.h"
#include "stelor/ephem/night_events.h"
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

// A PyEphem event field: a fraction of the day, or "none", "up", "down".
struct Event {
    bool time = false;
    double fraction = 0.0;
    char word[16] = {};
};

Event parse_event(const char* field) {
    Event e;
    if (std::strcmp(field, "none") == 0 || std::strcmp(field, "up") == 0 ||
        std::strcmp(field, "down") == 0) {
        std::snprintf(e.word, sizeof e.word, "%s", field);
    } else {
        e.time = true;
        e.fraction = std::atof(field);
    }
    return e;
}

// Minutes between two fractions of a day, across midnight.
double minutes_apart(double a, double b) {
    double d = a - b;
    d -= std::floor(d + 0.5);
    return std::fabs(d) * 1440.0;
}

// The three-point interpolation of the day's positions (the program's model) is good to about
// 2' for the Moon near perigee; where the body crosses the altitude slowly (high latitudes) this
// is more than a minute of time, so such crossings are compared by the altitude: at PyEphem's
// instant the body must lie within 2.5' of the event altitude on the program's path.
constexpr double grazing_arcmin = 2.5;

// Altitude (rad) of the body at a fraction of the day on the interpolated path of the three
// positions, as the refinement of the rise and set times sees it.
double path_altitude(const ep::DayPositions& p, double t0, double fraction, double lon_deg,
                     double lat_deg) {
    auto interpolate = [fraction](const double* y, bool angle) {
        double a = y[1] - y[0], b = y[2] - y[1];
        if (angle) {
            a = ep::reduce_pi(a);
            b = ep::reduce_pi(b);
        }
        return y[1] + 0.5 * fraction * (a + b + fraction * (b - a));
    };
    double ra = interpolate(p.ra_rad, true), dec = interpolate(p.dec_rad, false);
    double theta = astro::sidereal_angle(t0) + 6.300388092591991 * fraction;
    double h_angle = theta + lon_deg * ep::deg_to_rad - ra;
    double lat = lat_deg * ep::deg_to_rad;
    return std::asin(std::sin(dec) * std::sin(lat) +
                     std::cos(dec) * std::cos(lat) * std::cos(h_angle));
}

// True when the day's highest or lowest altitude (from the position at 0h) lies within the
// day's change in declination (plus 0.1 deg) of the event altitude: the status then depends on
// the time of day the body culminates.
bool grazes(const ep::DayPositions& p, double h0_rad, double lat_deg) {
    double lat = lat_deg * ep::deg_to_rad;
    double change =
        std::fmax(std::fabs(p.dec_rad[2] - p.dec_rad[1]), std::fabs(p.dec_rad[1] - p.dec_rad[0]));
    double margin = change + 0.1 * ep::deg_to_rad;
    double upper = ep::pi / 2 - std::fabs(lat - p.dec_rad[1]);
    double lower = std::fabs(lat + p.dec_rad[1]) - ep::pi / 2;
    return std::fabs(upper - h0_rad) <= margin || std::fabs(lower - h0_rad) <= margin;
}

class PyEphem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        terms_ = new ep::EphemerisTerms;
        Messages m;
        ASSERT_TRUE(ep::read_ephemeris(STELOR_DATA_DIR, *terms_, m)) << m.text;
    }
    static void TearDownTestSuite() { delete terms_; }
    static ep::EphemerisTerms* terms_;
};
ep::EphemerisTerms* PyEphem::terms_ = nullptr;

TEST_F(PyEphem, RisingSettingDuskAndDawn) {
    FILE* f = std::fopen(STELOR_PYEPHEM_FIXTURE, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int compared = 0, statuses = 0, grazing_days = 0, slow_crossings = 0;
    double worst_slow_arcmin = 0.0;
    double worst[2] = {0.0, 0.0}; // minutes: rising and setting, dusk and dawn
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] != 'R') continue;
        double lat, lon;
        int year, month, day;
        char body[8], h0_name[8], rise_field[16], set_field[16];
        ASSERT_EQ(std::sscanf(line, "R,%lf,%lf,%d,%d,%d,%7[^,],%7[^,],%15[^,],%15s", &lat, &lon,
                              &year, &month, &day, body, h0_name, rise_field, set_field),
                  9)
            << line;
        const double t0 = centuries(year, month, day);
        const double t_noon = t0 + 0.5 * ep::day_centuries;
        const double eps = astro::mean_obliquity(t_noon);
        const ep::Nutation nut = ep::nutation(t_noon);
        const bool sun = std::strcmp(body, "sun") == 0;
        double h0;
        ep::DayPositions p;
        if (sun) {
            h0 = std::strcmp(h0_name, "std") == 0 ? ep::sun_standard_altitude_rad
                                                  : std::atof(h0_name) * ep::deg_to_rad;
            p = ep::sun_day_positions(*terms_, t0, nut.dpsi_rad, eps);
        } else {
            h0 = ep::moon_standard_altitude_rad(
                ep::moon_geocentric(t_noon + ep::delta_t_centuries).distance);
            p = ep::moon_day_positions(t0, eps);
        }
        ep::RiseTransitSet r = ep::rise_transit_set(t0, p.ra_rad[0], p.dec_rad[0], p.ra_rad[1],
                                                    p.dec_rad[1], p.ra_rad[2], p.dec_rad[2], h0,
                                                    -lon * ep::deg_to_rad, lat * ep::deg_to_rad);
        const Event rise = parse_event(rise_field), set = parse_event(set_field);
        const bool up = std::strcmp(rise.word, "up") == 0 || std::strcmp(set.word, "up") == 0;
        const bool down = std::strcmp(rise.word, "down") == 0 || std::strcmp(set.word, "down") == 0;
        const bool grazing = grazes(p, h0, lat);
        const bool std_horizon = std::strcmp(h0_name, "std") == 0;
        if (up || down) {
            int expected = up ? ep::rise_set_always_above : ep::rise_set_never_reaches;
            if (r.status != expected) {
                EXPECT_TRUE(grazing) << line;
                ++grazing_days;
            }
            ++statuses;
            continue;
        }
        if (rise.time && set.time && r.status != ep::rise_set_ok) {
            EXPECT_TRUE(grazing) << line;
            ++grazing_days;
        }
        if (r.status != ep::rise_set_ok) continue;
        const double tolerance = std_horizon ? 1.0 : 2.0;
        const Event* events[2] = {&rise, &set};
        const double ours[2] = {r.rise_rad / ep::two_pi, r.set_rad / ep::two_pi};
        for (int i = 0; i < 2; ++i) {
            if (!events[i]->time) continue;
            double d = minutes_apart(ours[i], events[i]->fraction);
            ++compared;
            if (d <= tolerance) {
                worst[std_horizon ? 0 : 1] = std::fmax(worst[std_horizon ? 0 : 1], d);
                continue;
            }
            // A slow crossing: the body's altitude at PyEphem's instant on the program's path.
            double off = std::fabs(path_altitude(p, t0, events[i]->fraction, lon, lat) - h0);
            worst_slow_arcmin = std::fmax(worst_slow_arcmin, off / ep::deg_to_rad * 60.0);
            EXPECT_LE(off / ep::deg_to_rad * 60.0, grazing_arcmin)
                << (i == 0 ? "rising " : "setting ") << line;
            ++slow_crossings;
        }
    }
    std::fclose(f);
    EXPECT_GT(compared, 2000);
    EXPECT_GT(statuses, 50);
    EXPECT_LE(grazing_days + slow_crossings, compared / 200);
    std::printf("compared %d events, %d circumpolar days; largest difference %.2f min (horizon), "
                "%.2f min (dusk, dawn); %d grazing days, %d slow crossings within %.2f'\n",
                compared, statuses, worst[0], worst[1], grazing_days, slow_crossings,
                worst_slow_arcmin);
}

TEST_F(PyEphem, IlluminatedFraction) {
    FILE* f = std::fopen(STELOR_PYEPHEM_FIXTURE, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int compared = 0;
    double worst = 0.0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        int year, month, day, hour, minute;
        double fraction;
        if (std::sscanf(line, "P,%d,%d,%d,%d,%d,%lf", &year, &month, &day, &hour, &minute,
                        &fraction) != 6) {
            continue;
        }
        double t =
            centuries(year, month, day + hour / 24.0 + minute / 1440.0) + ep::delta_t_centuries;
        ep::EclipticPosition moon = ep::moon_geocentric(t);
        ep::EclipticPosition sun = ep::sun_geocentric(*terms_, t);
        double k = ep::moon_illumination(moon.lon_rad, moon.lat_rad, moon.distance, sun.lon_rad,
                                         sun.distance, ep::nutation(t).dpsi_rad);
        EXPECT_NEAR(std::fabs(k), fraction, 0.01) << line;
        worst = std::fmax(worst, std::fabs(std::fabs(k) - fraction));
        ++compared;
    }
    std::fclose(f);
    EXPECT_GT(compared, 150);
    std::printf("compared %d fractions; largest difference %.4f\n", compared, worst);
}

TEST_F(PyEphem, NightEvents) {
    // One night per site and date from 18:00 to 06:00 local mean time through compute_night, for
    // the sites up to 53 deg of latitude: the Sun's setting and rising within a minute, dusk and
    // dawn at -12 deg within two, the Moon's rising and setting nearest the middle within a
    // minute. At 65 and 70 deg the crossings are slow (minutes of time per arcminute of
    // altitude) and are compared day by day above, by the altitude.
    FILE* f = std::fopen(STELOR_PYEPHEM_FIXTURE, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int compared = 0;
    double worst = 0.0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        double lat, lon, start, end;
        int year, month;
        char fields[6][16];
        if (std::sscanf(line,
                        "N,%lf,%lf,%d,%d,%lf,%lf,%15[^,],%15[^,],%15[^,],%15[^,],%15[^,],%15s",
                        &lat, &lon, &year, &month, &start, &end, fields[0], fields[1], fields[2],
                        fields[3], fields[4], fields[5]) != 12) {
            continue;
        }
        ep::NightSite site;
        site.longitude_deg = lon;
        site.latitude_deg = lat;
        ep::NightEvents ev;
        ep::compute_night(year, month, start, end, site, -12, *terms_, ev);
        const double ours[6] = {ev.sun_set, ev.sun_rise,  ev.dusk,
                                ev.dawn,    ev.moon_rise, ev.moon_set};
        for (int i = 0; i < 6; ++i) {
            if (fields[i][0] == 'x' || ours[i] < 0.0 || ours[i] > 99.0) continue;
            if (std::fabs(lat) > 53.0) continue;
            double d = std::fabs(ours[i] - std::atof(fields[i])) * 1440.0;
            EXPECT_LE(d, (i == 2 || i == 3) ? 2.0 : 1.0) << i << " " << line;
            worst = std::fmax(worst, d);
            ++compared;
        }
    }
    std::fclose(f);
    EXPECT_GT(compared, 2500);
    std::printf("compared %d night events; largest difference %.2f min\n", compared, worst);
}

TEST(PyEphemSolarLongitude, WithinOneHundredthDegree) {
    FILE* f = std::fopen(STELOR_PYEPHEM_FIXTURE, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int compared = 0;
    double worst = 0.0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        int year, month, day, hour, minute;
        double lon;
        if (std::sscanf(line, "L,%d,%d,%d,%d,%d,%lf", &year, &month, &day, &hour, &minute, &lon) !=
            6) {
            continue;
        }
        double d = ep::solar_longitude(year, month, day, hour, minute) - lon;
        d -= 360.0 * std::floor(d / 360.0 + 0.5);
        EXPECT_LE(std::fabs(d), 0.01) << line;
        worst = std::fmax(worst, std::fabs(d));
        ++compared;
    }
    std::fclose(f);
    EXPECT_GT(compared, 150);
    std::printf("compared %d solar longitudes; largest difference %.5f deg\n", compared, worst);
}

} // namespace
