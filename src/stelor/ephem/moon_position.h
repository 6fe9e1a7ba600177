// Geocentric position of the Moon.
#pragma once

#include "stelor/ephem/earth_position.h"

namespace stelor::ephem {

// Fundamental arguments of the lunar theory, radians in [0, 2pi), and the eccentricity factor.
struct LunarArguments {
    double omega_rad;   // longitude of the ascending node
    double d_rad;       // mean elongation of the Moon
    double m_rad;       // mean anomaly of the Sun
    double m_prime_rad; // mean anomaly of the Moon
    double f_rad;       // argument of latitude of the Moon
    double e;           // eccentricity factor of the Earth's orbit, 1 - 0.002516 T - 0.0000074 T^2
};

// Lunar arguments at t_cent Julian centuries of TD since J2000.0.
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 47 (47.2 to 47.6) and ch. 22.
LunarArguments lunar_arguments(double t_cent);

// Geocentric ecliptic longitude [0, 2pi), latitude (rad) and distance (km) of the Moon, referred
// to the mean equinox of date, by the truncated ELP-2000/82 theory: 60 terms for longitude and
// distance, 60 for latitude, plus the additive terms of Venus, Jupiter and the flattening.
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 47, tables 47.A and 47.B.
EclipticPosition moon_geocentric(double t_cent);

} // namespace stelor::ephem
