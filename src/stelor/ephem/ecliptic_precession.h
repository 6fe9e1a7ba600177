// Precession of ecliptic coordinates from the ecliptic and equinox of J2000.0 to those of date.
#pragma once

namespace stelor::ephem {

struct EclipticAngles {
    double lon_rad; // [0, 2pi)
    double lat_rad;
};

// Ecliptic longitude and latitude referred to J2000.0 carried to the ecliptic and mean equinox of
// t_cent Julian centuries after J2000.0, with the rigorous formulae: eta, Pi and p of the
// precession from J2000.0 (Lieske et al. 1977).
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 21, eq. 21.5 and 21.7.
EclipticAngles precess_ecliptic_from_j2000(double lon_rad, double lat_rad, double t_cent);

} // namespace stelor::ephem
