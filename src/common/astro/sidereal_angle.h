#pragma once

namespace astro {

// - - - - - - - - - - - - - - -
//  sidereal_angle
// - - - - - - - - - - - - - - -
// Greenwich mean sidereal time as an angle.
//
// Given:
//    t   double  Julian centuries of 36525 days since JD 2451545.0 (UT), including the time of
//                day
//
// Returned (function value):
//        double  Greenwich mean sidereal time, radians in [0, 2pi)
//
// Notes:
//  1) theta = 280.46061837 + 13185000.770053742 T + T^2 (0.000387933 - T/38710000) degrees,
//     the IAU 1982 expression referred to the instant rather than to 0h UT.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 12, eq. 12.4.
double sidereal_angle(double t);

} // namespace astro
