/*
 * Turns a sky position into a unit vector, applies two axis rotations and reads the angles off the
 * result. The sines and cosines of a and b live in the caller's cache, so a run of positions with
 * the same angles computes them once.
 */
#include "common/astro/drift_rotate.h"

#include "common/astro/astro_constants.h"
#include "common/astro/vector_to_angles.h"

#include <cmath>

namespace astro {

void drift_rotate(DriftCache& cache, float a_deg, float b_deg, float ra_hours, float dec_deg,
                  bool inverse, float& dec_out_deg, float& ra_out_hours) {
    // The comparison is exact, so the smallest change of angle refreshes the cache.
    if (!cache.valid || cache.a_deg != a_deg || cache.b_deg != b_deg) {
        const double a = a_deg * radians_per_degree, b = b_deg * radians_per_degree;
        cache.sin_a = std::sin(a);
        cache.cos_a = std::cos(a);
        cache.sin_b = std::sin(b);
        cache.cos_b = std::cos(b);
        cache.a_deg = a_deg;
        cache.b_deg = b_deg;
        cache.valid = true;
    }
    const double ra = ra_hours * radians_per_hour, dec = dec_deg * radians_per_degree;
    const double x = std::cos(dec) * std::cos(ra);
    const double y = std::cos(dec) * std::sin(ra);
    const double z = std::sin(dec);
    const double sa = cache.sin_a, ca = cache.cos_a, sb = cache.sin_b, cb = cache.cos_b;
    double x2 = 0, y2 = 0, z2 = 0;
    // With a = 90 and b = 0 the vector (1, 0, 0) becomes (0, 1, 0), so 0 h moves to 6 h.
    if (!inverse) {
        const double x1 = ca * x - sa * y;
        const double y1 = sa * x + ca * y;
        x2 = cb * x1 + sb * z;
        z2 = cb * z - sb * x1;
        y2 = y1;
    } else {
        // The inverse undoes b first and a second, each with its sine sign reversed; the other
        // order would not return the original position.
        const double x1 = cb * x - sb * z;
        const double z1 = sb * x + cb * z;
        x2 = ca * x1 + sa * y;
        y2 = ca * y - sa * x1;
        z2 = z1;
    }
    float dec_rad = 0, ra_rad = 0;
    vector_to_angles(static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(z2),
                     dec_rad, ra_rad);
    dec_out_deg = static_cast<float>(dec_rad * degrees_per_radian);
    ra_out_hours = static_cast<float>(ra_rad * hours_per_radian);
    // An angle just under a full turn can round to 24.0 in single precision.
    if (ra_out_hours >= 24.0f) ra_out_hours = 0.0f;
}

} // namespace astro
