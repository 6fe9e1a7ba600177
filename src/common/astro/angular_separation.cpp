/*
 * Applies the spherical law of cosines to ready-made sines and cosines, leaving acos as the one
 * costly call.
 */
#include "common/astro/angular_separation.h"

#include "common/astro/astro_constants.h"

#include <cmath>

namespace astro {

float angular_separation(float cos_ra1, float sin_ra1, float sin_dec1, float cos_dec1,
                         float cos_ra2, float sin_ra2, float sin_dec2, float cos_dec2) {
    const float c =
        cos_dec1 * cos_dec2 * (cos_ra1 * cos_ra2 + sin_ra1 * sin_ra2) + sin_dec1 * sin_dec2;
    // Rounding can carry c slightly past 1, where acos would return NaN.
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return pi_float;
    return std::acos(c);
}

} // namespace astro
