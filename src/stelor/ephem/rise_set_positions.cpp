/*
 * Samples the Sun and the Moon at three instants a day apart around one 0h UT, for later
 * interpolation, and gives the Moon's altitude limit for its distance.
 */
#include "stelor/ephem/rise_set_positions.h"

#include <cmath>

#include "common/astro/ecliptic_to_equatorial.h"
#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/delta_t.h"
#include "stelor/ephem/earth_position.h"
#include "stelor/ephem/moon_position.h"

namespace stelor::ephem {

double moon_standard_altitude_rad(double distance_km) {
    return 0.7275 * std::asin(6378.14 / distance_km) - 0.009890780871051866;
}

double day_start_centuries(double t_cent) {
    // Julian days begin at noon, hence the half days: t = 0 gives floor(-0.5) + 0.5 = -0.5 day,
    // the midnight before.
    return (std::floor(36525.0 * t_cent - 0.5) + 0.5) / 36525.0;
}

DayPositions sun_day_positions(const EphemerisTerms& terms, double t0_cent, double dpsi_rad,
                               double eps_rad) {
    DayPositions p;
    for (int i = 0; i < 3; ++i) {
        // i = 1 is the day itself. Delta T carries the UT midnight into the time scale of the
        // series.
        double t = t0_cent + delta_t_centuries + (i - 1) * day_centuries;
        EclipticPosition sun = sun_geocentric(terms, t);
        astro::ecliptic_to_equatorial(sun.lon_rad + dpsi_rad, sun.lat_rad, eps_rad, p.dec_rad[i],
                                      p.ra_rad[i]);
    }
    return p;
}

DayPositions moon_day_positions(double t0_cent, double eps_rad) {
    DayPositions p;
    for (int i = 0; i < 3; ++i) {
        double t = t0_cent + delta_t_centuries + (i - 1) * day_centuries;
        EclipticPosition moon = moon_geocentric(t);
        astro::ecliptic_to_equatorial(moon.lon_rad, moon.lat_rad, eps_rad, p.dec_rad[i],
                                      p.ra_rad[i]);
    }
    return p;
}

} // namespace stelor::ephem
