/*
 * Computes the solar longitude of an observation minute from three cosine tables for powers 0 to 2
 * of time, plus one cubic term written inline. The date and clock time become a Julian day count,
 * then millennia from J2000.0, and each table is summed at that same instant.
 */
#include "stelor/ephem/solar_longitude.h"

#include <cmath>

#include "common/astro/julian_date.h"
#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/delta_t.h"

namespace stelor::ephem {

namespace {

// One cosine term: amplitude a in units of 1e-7 radian, phase b in radians, rate c in radians per
// Julian millennium.
struct Term {
    double a, b, c;
};

constexpr Term s0_terms[] = {
    {334166, 4.669257, 6283.07585},
    {3489, 4.6261, 12566.1317},
    {350, 2.744, 5753.385},
    {342, 2.829, 3.523},
    {314, 3.628, 77713.771},
    {268, 4.418, 7860.419},
    {234, 6.135, 3930.21},
    {132, 0.742, 11506.77},
    {127, 2.037, 529.691},
    {120, 1.11, 1577.344},
    {99, 5.233, 5884.927},
    {90, 2.045, 26.298},
    {86, 3.508, 398.149},
    {78, 1.179, 5223.694},
    {75, 2.533, 5507.553},
    {51, 4.58, 18849.23},
    {49, 4.21, 775.52},
    {36, 2.92, 0.07},
    {32, 5.85, 11790.63},
    {28, 1.9, 796.3},
    {27, 0.31, 10977.08},
    {24, 0.34, 5486.78},
    {21, 4.81, 2544.31},
    {21, 1.87, 5573.14},
    {20, 2.46, 6069.78},
    {16, 0.83, 213.3},
    {13, 3.41, 2942.46},
    {13, 1.08, 20.78},
};
constexpr Term s1_terms[] = {
    {20606, 2.67823, 6283.07585}, {430, 2.635, 12566.152}, {43, 1.59, 3.52}};
constexpr Term s2_terms[] = {{872, 1.073, 6283.07585}, {29, 0.44, 12566.15}};

template <int N> double series(const Term (&terms)[N], double tau) {
    double sum = 0.0;
    for (const Term& t : terms) sum += t.a * std::cos(t.b + t.c * tau);
    return sum;
}

} // namespace

double solar_longitude(int year, int month, int day, int hour, int minute) {
    const double jd =
        astro::julian_date(day, year, month) + hour / 24.0 + minute / 1440.0 + delta_t_days;
    // Julian date 2451545.0 gives 0, and 365250 days later gives 1.
    const double tau = (jd - 2451545.0) / 365250.0;
    const double lambda = 4.8950627 + 6283.07585 * tau - 0.0000099 * tau * tau +
                          1e-7 * (series(s0_terms, tau) + tau * series(s1_terms, tau) +
                                  tau * tau * series(s2_terms, tau) +
                                  tau * tau * tau * 29.0 * std::cos(5.84 + 6283.07585 * tau));
    // Dividing radians by deg_to_rad gives degrees; a reduced value of exactly 360 becomes 0,
    // which keeps the half-open range.
    const double deg = reduce_360(lambda / deg_to_rad);
    return deg < 360.0 ? deg : 0.0;
}

} // namespace stelor::ephem
