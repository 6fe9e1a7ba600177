/*
 * Works out where a shower's radiant stands on the observing night and when it is above the
 * horizon. The night's date gives the day offset from the maximum, and that offset scales the
 * drift of the position. culmination_of turns a declination into an altitude and a zenith
 * attraction, and radiant_rise_set takes this attraction as an input, so the culmination has to be
 * computed first. The functions keep no state between calls.
 */
#include "stelor/ephem/radiant.h"

#include "common/core/civil_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/astro/julian_day_number.h"
#include "common/astro/sphere.h"
#include "stelor/ephem/angle_reduction.h"

namespace stelor::ephem {

namespace {

using astro::clamp_unit;

// Hours reduced to [0, 24).
double reduce_24(double h) {
    double r = std::fmod(h, 24.0);
    if (r < 0.0) r += 24.0;
    // A tiny negative remainder such as -1e-20 plus 24 rounds to exactly 24.0, which lies outside
    // the half-open range.
    return r >= 24.0 ? 0.0 : r;
}

} // namespace

core::CivilDate shower_night_date(core::CivilDate today, double time_hours, bool date_correction) {
    if (!date_correction || !(time_hours > 12.0)) return today;
    core::CivilDate d = today;
    d.day += 1;
    const int month = std::clamp(d.month, 1, 12);
    if (d.day > core::month_length(month, d.year)) {
        d.day = 1;
        d.month += 1;
        if (d.month > 12) {
            d.month = 1;
            d.year += 1;
        }
    }
    return d;
}

int days_from_maximum(core::CivilDate night, int max_month, int max_day) {
    const std::int32_t jdn = astro::julian_day_number(night.year, night.month, night.day);
    int best = 0;
    bool found = false;
    // The nearest maximum may lie across New Year: for January 2, 2024 and a maximum on December
    // 30 the differences are 3, -363 and -728, so 3 is kept.
    for (int year = night.year - 1; year <= night.year + 1; ++year) {
        const int days = static_cast<int>(jdn - astro::julian_day_number(year, max_month, max_day));
        if (!found || std::abs(days) < std::abs(best)) best = days;
        found = true;
    }
    return best;
}

RadiantPosition drift_radiant(double ra0_deg, double dec0_deg, double drift_ra_deg_per_day,
                              double drift_dec_deg_per_day, int days) {
    double ra = ra0_deg + drift_ra_deg_per_day * days;
    double dec = dec0_deg + drift_dec_deg_per_day * days;
    // Along the hour circle the declination runs through a full turn; beyond a pole it comes
    // back on the opposite hour circle.
    dec = std::fmod(dec, 360.0);
    if (dec > 180.0) dec -= 360.0;
    if (dec <= -180.0) dec += 360.0;
    // A declination of 92 becomes 88 and one of -93 becomes -87, both with the right ascension
    // turned by half a circle.
    if (dec > 90.0) {
        dec = 180.0 - dec;
        ra += 180.0;
    } else if (dec < -90.0) {
        dec = -180.0 - dec;
        ra += 180.0;
    }
    RadiantPosition p;
    p.ra_deg = reduce_360(ra);
    if (p.ra_deg >= 360.0) p.ra_deg = 0.0;
    p.dec_deg = dec;
    return p;
}

Culmination culmination_of(double dec_deg, double lat_deg, int velocity_km_s) {
    Culmination c;
    double h = dec_deg + 90.0 - lat_deg;
    // For latitude 50 and declination 58 h is 98, beyond the zenith, and folds to 82.
    if (h > 90.0) h = 180.0 - h;
    const double v = velocity_km_s;
    // Needs a velocity of at least 12: with 11 the root's argument is -4 and the result NaN. At h
    // = 0 the attraction is about 30 degrees for 12 and 0.7 for 72.
    const double vg = std::sqrt(v * v - 125.0);
    const double z = 90.0 - h;
    const double q = clamp_unit(std::sin(z / 2.0 * deg_to_rad) * vg / v);
    c.geometric_alt_deg = h;
    c.attraction_deg = (45.0 - h / 2.0) - std::asin(q) / deg_to_rad;
    c.alt_deg = h + c.attraction_deg;
    return c;
}

RadiantRiseSet radiant_rise_set(double dec_deg, double lat_deg, int velocity_km_s,
                                double attraction_deg, double culmination_hours) {
    RadiantRiseSet r;
    if (dec_deg + lat_deg > 90.0 || dec_deg + lat_deg < -90.0) return r;
    const double phi = lat_deg * deg_to_rad;
    double d_rad = 0.0;
    if (lat_deg - dec_deg > 90.0 || lat_deg - dec_deg < -90.0) {
        // With no geometric rising point to work from, the declination is shifted towards the
        // visible pole by the attraction at culmination.
        d_rad = (lat_deg > 0.0 ? dec_deg + attraction_deg : dec_deg - attraction_deg) * deg_to_rad;
    } else {
        const double delta = dec_deg * deg_to_rad;
        const double v = velocity_km_s;
        const double vg = std::sqrt(v * v - 125.0);
        const double h0 = std::acos(clamp_unit(-std::tan(phi) * std::tan(delta)));
        const double az = std::atan2(std::sin(h0) * std::cos(delta),
                                     std::cos(h0) * std::cos(delta) * std::sin(phi) -
                                         std::sin(delta) * std::cos(phi));
        // zeta0 is the attraction at the horizon (z = 90 degrees). The next step takes the
        // declination of the point that far above the rising point, at the same azimuth az counted
        // from the south.
        const double zeta0 = pi / 4.0 - std::asin(clamp_unit(std::sin(pi / 4.0) * vg / v));
        d_rad = std::asin(clamp_unit(std::sin(zeta0) * std::sin(phi) -
                                     std::cos(zeta0) * std::cos(phi) * std::cos(az)));
    }
    const double d_deg = d_rad / deg_to_rad;
    if (d_deg + lat_deg > 90.0 || d_deg + lat_deg < -90.0) return r;
    const double half_arc_hours =
        std::acos(clamp_unit(-std::tan(phi) * std::tan(d_rad))) * 12.0 / pi;
    // Culmination at 2 h with a half arc of 7 h gives rising at 19 and setting at 9, so the
    // setting may be the smaller number.
    r.rise_hours = reduce_24(culmination_hours - half_arc_hours);
    r.set_hours = reduce_24(culmination_hours + half_arc_hours - 24.0);
    r.circumpolar = false;
    return r;
}

} // namespace stelor::ephem
