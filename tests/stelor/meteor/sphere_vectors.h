// Unit vectors on the celestial sphere for the tests of the sky fit and the shower association:
// positions to vectors and back, and the few vector operations that build synthetic trails.
#pragma once

#include <cmath>

namespace sphere_testing {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

struct V3 {
    double x, y, z;
};

inline V3 unit_rad(double ra_rad, double dec_rad) {
    return {std::cos(dec_rad) * std::cos(ra_rad), std::cos(dec_rad) * std::sin(ra_rad),
            std::sin(dec_rad)};
}

inline V3 unit_hours_deg(double ra_h, double dec_d) {
    return unit_rad(ra_h * kPi / 12.0, dec_d * kDeg);
}

inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline V3 norm(V3 a) {
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// p a + q b
inline V3 comb(double p, V3 a, double q, V3 b) {
    return {p * a.x + q * b.x, p * a.y + q * b.y, p * a.z + q * b.z};
}

// Right ascension in hours [0, 24) and declination in degrees of a unit vector.
inline void to_hours_deg(V3 u, double& ra_h, double& dec_d) {
    double a = std::atan2(u.y, u.x);
    if (a < 0) a += 2 * kPi;
    ra_h = a * 12.0 / kPi;
    dec_d = std::asin(u.z) / kDeg;
}

} // namespace sphere_testing
