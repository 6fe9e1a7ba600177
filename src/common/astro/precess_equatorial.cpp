/*
 * Precesses a single position by spherical trigonometry, using the angles from precession_angles
 * rather than the full matrix.
 */
#include "common/astro/precess_equatorial.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/precession_matrix.h"

namespace astro {

void precess_equatorial(double ra_rad, double dec_rad, double from_cent, double to_cent,
                        double& ra_out_rad, double& dec_out_rad) {
    const PrecessionAngles angles = precession_angles(from_cent, to_cent);
    const double zeta = angles.zeta_rad, z = angles.z_rad, theta = angles.theta_rad;
    const double cos_dec = std::cos(dec_rad), sin_dec = std::sin(dec_rad);
    // a, b and c are the rotated unit vector before the last turn by z, which only shifts the
    // right ascension.
    const double a = cos_dec * std::sin(ra_rad + zeta);
    const double b =
        std::cos(theta) * cos_dec * std::cos(ra_rad + zeta) - std::sin(theta) * sin_dec;
    const double c =
        std::sin(theta) * cos_dec * std::cos(ra_rad + zeta) + std::cos(theta) * sin_dec;
    // The declination from the longer of the two legs, exact near the poles as well.
    dec_out_rad = std::atan2(c, std::sqrt(a * a + b * b));
    double ra = std::atan2(a, b) + z;
    // fmod keeps the sign of its argument, so a negative angle needs a full turn added: -0.4
    // becomes about 5.883.
    ra = std::fmod(ra, two_pi);
    if (ra < 0.0) ra += two_pi;
    ra_out_rad = ra;
}

} // namespace astro
