/*
 * Carries a position between epochs by computing three precession angles and rotating the
 * position's unit vector through them.
 */
#include "common/astro/precess_equatorial.h"

#include <cmath>

#include "common/astro/astro_constants.h"

namespace astro {

void precess_equatorial(double ra_rad, double dec_rad, double from_cent, double to_cent,
                        double& ra_out_rad, double& dec_out_rad) {
    const double big_t = from_cent;
    // With equal epochs t is 0, all three angles vanish and the position stays where it was.
    const double t = to_cent - from_cent;
    const double arcsec = radians_per_degree / 3600.0;
    const double common = 2306.2181 + 1.39656 * big_t - 0.000139 * big_t * big_t;
    const double zeta =
        (common * t + (0.30188 - 0.000344 * big_t) * t * t + 0.017998 * t * t * t) * arcsec;
    const double z =
        (common * t + (1.09468 + 0.000066 * big_t) * t * t + 0.018203 * t * t * t) * arcsec;
    const double theta = ((2004.3109 - 0.85330 * big_t - 0.000217 * big_t * big_t) * t -
                          (0.42665 + 0.000217 * big_t) * t * t - 0.041833 * t * t * t) *
                         arcsec;
    const double cos_dec = std::cos(dec_rad), sin_dec = std::sin(dec_rad);
    // a, b and c are the rotated unit vector: a and b lie in the final equator, c points to its
    // pole, and the turn by z is still to come.
    const double a = cos_dec * std::sin(ra_rad + zeta);
    const double b =
        std::cos(theta) * cos_dec * std::cos(ra_rad + zeta) - std::sin(theta) * sin_dec;
    const double c =
        std::sin(theta) * cos_dec * std::cos(ra_rad + zeta) + std::cos(theta) * sin_dec;
    // The declination from the longer of the two legs, exact near the poles as well.
    dec_out_rad = std::atan2(c, std::sqrt(a * a + b * b));
    double ra = std::atan2(a, b) + z;
    // fmod keeps the sign of its argument, so a negative angle needs one more turn.
    ra = std::fmod(ra, two_pi);
    if (ra < 0.0) ra += two_pi;
    ra_out_rad = ra;
}

} // namespace astro
