/*
 * Measures the angle between two sky positions through the cosine of their separation, converting
 * hours and degrees to radians first.
 */
#include "common/astro/position_error.h"

#include "common/astro/astro_constants.h"

#include <cmath>

namespace astro {

double position_error_arcmin(double ra1_hours, double dec1_deg, double ra2_hours, double dec2_deg) {
    const double a1 = ra1_hours * radians_per_hour, d1 = dec1_deg * radians_per_degree;
    const double a2 = ra2_hours * radians_per_hour, d2 = dec2_deg * radians_per_degree;
    double c = std::cos(a1) * std::cos(d1) * std::cos(a2) * std::cos(d2) +
               std::sin(d1) * std::sin(d2) +
               std::sin(a1) * std::cos(d1) * std::sin(a2) * std::cos(d2);
    // Rounding can push the cosine of coincident positions just past 1, where acos returns NaN.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::acos(c) * 180.0 * 60.0 / pi;
}

} // namespace astro
