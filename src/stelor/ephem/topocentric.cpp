/*
 * Shifts geocentric positions to an observer on the spheroid and derives the Moon's signed phase.
 * The result of observer_terms depends on the site alone, so one result serves many calls of
 * topocentric.
 */
#include "stelor/ephem/topocentric.h"

#include <cmath>

#include "stelor/ephem/angle_reduction.h"

namespace stelor::ephem {

ObserverTerms observer_terms(double lat_rad, double height_m) {
    const double b_over_a = 0.9966471868221031;
    double u = std::atan(b_over_a * std::tan(lat_rad));
    double h = height_m / 6378140.0;
    return {std::cos(u) + h * std::cos(lat_rad), b_over_a * std::sin(u) + h * std::sin(lat_rad)};
}

TopocentricPosition topocentric(double sin_parallax, double lst_rad, const ObserverTerms& observer,
                                double ra_rad, double dec_rad, double size) {
    double hour_angle = lst_rad - ra_rad;
    double x = std::cos(hour_angle) * std::cos(dec_rad) - sin_parallax * observer.rho_cos_phi;
    double y = std::sin(hour_angle) * std::cos(dec_rad);
    double z = std::sin(dec_rad) - sin_parallax * observer.rho_sin_phi;
    double r = std::sqrt(x * x + y * y + z * z);
    return {reduce_two_pi(lst_rad - std::atan2(y, x)), std::asin(z / r), size / r};
}

double moon_illumination(double moon_lon_rad, double moon_lat_rad, double moon_distance_km,
                         double sun_lon_rad, double sun_distance_au, double dpsi_rad) {
    double a = moon_lon_rad + dpsi_rad - sun_lon_rad;
    double psi = std::acos(std::cos(moon_lat_rad) * std::cos(a));
    // The kilometres become au first, because both distances must share one unit.
    double i = std::atan(std::sin(psi) * sun_distance_au /
                         (moon_distance_km / 149597870.0 - std::cos(psi) * sun_distance_au));
    // Near new Moon the denominator is negative and atan returns a negative angle; adding pi
    // restores the phase angle: -0.1 becomes 3.04 and k about 0.0025.
    if (i < 0.0) i += pi;
    double k = (1.0 + std::cos(i)) / 2.0;
    return reduce_two_pi(a + two_pi) < pi ? k : -k;
}

} // namespace stelor::ephem
