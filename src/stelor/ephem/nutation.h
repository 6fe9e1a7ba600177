// Nutation in longitude and in obliquity.
#pragma once

namespace stelor::ephem {

struct Nutation {
    double dpsi_rad; // nutation in longitude
    double deps_rad; // nutation in obliquity
};

// Nutation at t_cent Julian centuries of TD since J2000.0 by the 63 periodic terms of the IAU 1980
// theory, coefficients in units of 0.0001".
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 22, table 22.A; Seidelmann (1982).
Nutation nutation(double t_cent);

} // namespace stelor::ephem
