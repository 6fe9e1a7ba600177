#include "common/astro/vector_to_angles.h"

#include "common/astro/astro_constants.h"

#include <cmath>

namespace astro {

void vector_to_angles(float x, float y, float z, float& dec_rad, float& ra_rad) {
    if (std::fabs(z) >= 1.0f) {
        dec_rad = static_cast<float>(z == 1.0f ? pi / 2.0 : -pi / 2.0);
        ra_rad = 0.0f;
        return;
    }
    const double dec = std::atan(z / std::sqrt(1.0 - static_cast<double>(z) * z));
    dec_rad = static_cast<float>(dec);
    double ra = 0.0;
    if (x == 0.0f) {
        // In the plane x = 0 the right ascension is +-pi/2 by the sign of y (0 for the degenerate
        // vector with y = 0 too).
        ra = y > 0.0f ? pi / 2.0 : (y < 0.0f ? -pi / 2.0 : 0.0);
    } else {
        ra = std::atan(static_cast<double>(y) / x);
        if (x < 0.0f) {
            ra_rad = static_cast<float>(ra + pi);
            return;
        }
    }
    if (y < 0.0f) ra += two_pi;
    ra_rad = static_cast<float>(ra);
    if (ra_rad >= static_cast<float>(two_pi)) ra_rad = 0.0f;
}

} // namespace astro
