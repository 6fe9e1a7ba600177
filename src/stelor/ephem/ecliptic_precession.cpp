/*
 * Rotates an ecliptic position from J2000.0 to the date, using three precession angles that are
 * polynomials in the time.
 */
#include "stelor/ephem/ecliptic_precession.h"

#include <cmath>

#include "stelor/ephem/angle_reduction.h"

namespace stelor::ephem {

EclipticAngles precess_ecliptic_from_j2000(double lon_rad, double lat_rad, double t_cent) {
    const double t = t_cent, t2 = t * t, t3 = t2 * t;
    const double arcsec = deg_to_rad / 3600.0;
    double eta = (47.0029 * t - 0.03302 * t2 + 0.000060 * t3) * arcsec;
    double big_pi = 174.876384 * deg_to_rad + (-869.8089 * t + 0.03536 * t2) * arcsec;
    double p = (5029.0966 * t + 1.11113 * t2 - 0.000006 * t3) * arcsec;
    double a = std::cos(eta) * std::cos(lat_rad) * std::sin(big_pi - lon_rad) -
               std::sin(eta) * std::sin(lat_rad);
    double b = std::cos(lat_rad) * std::cos(big_pi - lon_rad);
    double c = std::cos(eta) * std::sin(lat_rad) +
               std::sin(eta) * std::cos(lat_rad) * std::sin(big_pi - lon_rad);
    // At t_cent 0 both eta and p vanish, atan2 gives big_pi - lon_rad, and the longitude comes
    // back unchanged apart from the reduction.
    return {reduce_two_pi(p + big_pi - std::atan2(a, b)), std::asin(c)};
}

} // namespace stelor::ephem
