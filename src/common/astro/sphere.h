// Double-precision helpers for angles on the sphere, shared by the meteor fits, the shower
// association and the radiants.
#pragma once

#include <algorithm>
#include <cmath>

namespace astro {

// - - - - - - - - - - - - - - - - - - -
//  clamp_unit
// - - - - - - - - - - - - - - - - - - -
// A sine or cosine computed with rounding error, clamped into [-1, 1] so that asin and acos of it
// are defined.
inline double clamp_unit(double v) {
    return std::clamp(v, -1.0, 1.0);
}

// - - - - - - - - - - - - - - - - - - -
//  angular_distance_rad
// - - - - - - - - - - - - - - - - - - -
// Angle between two directions.
//
// Given:
//    a1_rad, d1_rad   double  first direction: right ascension (or longitude), declination
//    a2_rad, d2_rad   double  second direction
//
// Returned (function value):
//                     double  separation, radians in [0, pi]
//
// Notes:
//  1) The cosine formula; near 0 it resolves about 1e-8 rad in double precision.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 17, eq. 17.1.
inline double angular_distance_rad(double a1_rad, double d1_rad, double a2_rad, double d2_rad) {
    return std::acos(clamp_unit(std::cos(d1_rad) * std::cos(d2_rad) * std::cos(a1_rad - a2_rad) +
                                std::sin(d1_rad) * std::sin(d2_rad)));
}

} // namespace astro
