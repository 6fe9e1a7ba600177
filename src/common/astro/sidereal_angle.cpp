/*
 * Evaluates the sidereal time polynomial in degrees, converts it to radians and reduces it to one
 * turn.
 */
#include "common/astro/sidereal_angle.h"

#include "common/astro/astro_constants.h"

#include <cmath>

namespace astro {

double sidereal_angle(double t) {
    const double theta_deg =
        280.46061837 + 13185000.770053742 * t + t * t * (0.000387933 - t / 38710000.0);
    double theta = theta_deg * radians_per_degree;
    theta -= std::floor(theta / two_pi) * two_pi;
    // Rounding in the reduction can land just outside the range, so both ends are corrected.
    if (theta < 0.0) theta += two_pi;
    if (theta >= two_pi) theta -= two_pi;
    return theta;
}

} // namespace astro
