/*
 * Rotates an ecliptic direction into equatorial angles. The right ascension fraction is multiplied
 * through by cos(beta), which avoids a tangent that grows without bound at the ecliptic poles and
 * keeps atan2 in the correct quadrant.
 */
#include "common/astro/ecliptic_to_equatorial.h"

#include "common/astro/astro_constants.h"

#include <cmath>

namespace astro {

void ecliptic_to_equatorial(double lambda_rad, double beta_rad, double epsilon_rad, double& dec_rad,
                            double& ra_rad) {
    const double sl = std::sin(lambda_rad), cl = std::cos(lambda_rad);
    const double sb = std::sin(beta_rad), cb = std::cos(beta_rad);
    const double se = std::sin(epsilon_rad), ce = std::cos(epsilon_rad);
    ra_rad = std::atan2(cb * sl * ce - sb * se, cl * cb);
    if (ra_rad < 0.0) ra_rad += two_pi;
    dec_rad = std::asin(cb * se * sl + sb * ce);
}

} // namespace astro
