/*
 * Tabulates multiples of an angle from one sine and one cosine evaluation; each step uses both
 * previous entries, so rounding errors build up with n.
 */
#include "stelor/ephem/multiple_angles.h"

#include <cmath>

namespace stelor::ephem {

void multiple_angles(int n, double x_rad, double* sin_kx, double* cos_kx) {
    sin_kx[0] = 0.0;
    cos_kx[0] = 1.0;
    if (n < 1) return;
    double s = std::sin(x_rad);
    double c = std::cos(x_rad);
    sin_kx[1] = s;
    cos_kx[1] = c;
    for (int k = 1; k < n; ++k) {
        sin_kx[k + 1] = sin_kx[k] * c + cos_kx[k] * s;
        cos_kx[k + 1] = cos_kx[k] * c - sin_kx[k] * s;
    }
}

} // namespace stelor::ephem
