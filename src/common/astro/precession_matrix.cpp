/*
 * Computes the precession angles between two epochs and builds the rotation matrix from them. Both
 * functions depend only on their arguments, and equal epochs give zero angles and the identity
 * matrix.
 */
#include "common/astro/precession_matrix.h"

#include <cmath>

#include "common/astro/astro_constants.h"

namespace astro {

PrecessionAngles precession_angles(double from_cent, double to_cent) {
    const double big_t = from_cent;
    // Signed: going back to an earlier epoch makes the interval negative. From 0 to 1, zeta is
    // 2306.2181 + 0.30188 + 0.017998 = 2306.538 arcseconds.
    const double t = to_cent - from_cent;
    const double arcsec = radians_per_degree / 3600.0;
    const double common = 2306.2181 + 1.39656 * big_t - 0.000139 * big_t * big_t;
    PrecessionAngles a;
    a.zeta_rad =
        (common * t + (0.30188 - 0.000344 * big_t) * t * t + 0.017998 * t * t * t) * arcsec;
    a.z_rad = (common * t + (1.09468 + 0.000066 * big_t) * t * t + 0.018203 * t * t * t) * arcsec;
    a.theta_rad = ((2004.3109 - 0.85330 * big_t - 0.000217 * big_t * big_t) * t -
                   (0.42665 + 0.000217 * big_t) * t * t - 0.041833 * t * t * t) *
                  arcsec;
    return a;
}

void precession_matrix(double from_cent, double to_cent, double matrix[3][3]) {
    const PrecessionAngles a = precession_angles(from_cent, to_cent);
    // Lower-case z in these names stands for zeta and capital Z for the angle z; swapping them
    // changes the rotation.
    const double sz = std::sin(a.zeta_rad), cz = std::cos(a.zeta_rad);
    const double sZ = std::sin(a.z_rad), cZ = std::cos(a.z_rad);
    const double st = std::sin(a.theta_rad), ct = std::cos(a.theta_rad);
    matrix[0][0] = cZ * ct * cz - sZ * sz;
    matrix[0][1] = -cZ * ct * sz - sZ * cz;
    matrix[0][2] = -cZ * st;
    matrix[1][0] = sZ * ct * cz + cZ * sz;
    matrix[1][1] = -sZ * ct * sz + cZ * cz;
    matrix[1][2] = -sZ * st;
    matrix[2][0] = st * cz;
    matrix[2][1] = -st * sz;
    matrix[2][2] = ct;
}

} // namespace astro
