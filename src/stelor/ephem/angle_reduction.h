// Angle constants and reductions used by the ephemeris.
#pragma once

#include <cmath>

#include "common/astro/astro_constants.h"

namespace stelor::ephem {

inline constexpr double pi = astro::pi;
inline constexpr double two_pi = astro::two_pi;
inline constexpr double deg_to_rad = astro::radians_per_degree;

// x reduced to [0, 2pi).
inline double reduce_two_pi(double x) {
    double r = std::fmod(x, two_pi);
    return r < 0.0 ? r + two_pi : r;
}

// x (degrees) reduced to [0, 360).
inline double reduce_360(double x) {
    double r = std::fmod(x, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

// x brought into [-pi, pi].
inline double reduce_pi(double x) {
    double r = reduce_two_pi(x);
    return r > pi ? r - two_pi : r;
}

} // namespace stelor::ephem
