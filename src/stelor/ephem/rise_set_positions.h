// The three daily positions of the Sun and the Moon that the rise and set computation
// interpolates in, and their standard altitudes.
#pragma once

#include "stelor/ephem/ephemeris_file.h"

namespace stelor::ephem {

// Right ascensions and declinations (radians) at 0h TD of the previous day, the day and the next
// day.
struct DayPositions {
    double ra_rad[3];
    double dec_rad[3];
};

// Standard altitude of the Sun's centre at rising and setting: -0.0145 rad (-50', refraction
// and semidiameter). Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 15.
inline constexpr double sun_standard_altitude_rad = -0.0145;

// Standard altitude of the Moon's centre for a distance in km: 0.7275 pi - 0.009890780871051866 rad
// (about 34' of refraction), pi = asin(6378.14 / distance) being the horizontal parallax.
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 15 and ch. 47.
double moon_standard_altitude_rad(double distance_km);

// 0h UT of the day of an instant, Julian centuries since J2000.0:
// (floor(36525 t - 0.5) + 0.5) / 36525.
double day_start_centuries(double t_cent);

// The Sun's apparent positions (longitude plus the nutation in longitude dpsi_rad, converted with
// the obliquity eps_rad) at t0_cent + Delta T - 1 day, + 0 and + 1 day, t0_cent being 0h UT of the
// day. Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 25 and ch. 15.
DayPositions sun_day_positions(const EphemerisTerms& terms, double t0_cent, double dpsi_rad,
                               double eps_rad);

// The Moon's geocentric positions (longitude and latitude of the lunar series converted with the
// obliquity eps_rad) at t0_cent + Delta T - 1 day, + 0 and + 1 day. Reference: Meeus,
// Astronomical Algorithms (2nd ed.), ch. 47 and ch. 15.
DayPositions moon_day_positions(double t0_cent, double eps_rad);

} // namespace stelor::ephem
