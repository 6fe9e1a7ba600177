// Heliocentric position of the Earth and geocentric position of the Sun from the VSOP87 series.
#pragma once

#include "stelor/ephem/ephemeris_file.h"

namespace stelor::ephem {

struct EclipticPosition {
    double lon_rad;  // longitude, [0, 2pi)
    double lat_rad;  // latitude
    double distance; // astronomical units (Earth, Sun) or km (Moon)
};

// Heliocentric ecliptic longitude, latitude and radius vector (au) of the Earth at t_cent Julian
// centuries of TD since J2000.0, referred to the ecliptic and mean equinox of date: each coordinate
// is the sum over alpha = 0..5 of tau^alpha times its series, tau = t_cent / 10 Julian millennia.
// The ephemeris files hold the series referred to the fixed ecliptic and equinox of J2000.0 (the
// form Debian's data ships), so longitude and latitude are then precessed to the date.
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 32; Bretagnon & Francou (1988), VSOP87.
EclipticPosition earth_heliocentric(const EphemerisTerms& terms, double t_cent);

// Geocentric ecliptic position of the Sun: (L + pi reduced to [0, 2pi), -B, R).
// Reference: Meeus, Astronomical Algorithms, ch. 25 (higher accuracy).
EclipticPosition sun_geocentric(const EphemerisTerms& terms, double t_cent);

} // namespace stelor::ephem
