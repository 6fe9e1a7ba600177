/*
 * Sums periodic series that turn a time into the Moon's ecliptic longitude, latitude and distance.
 * moon_geocentric takes its angles and eccentricity factor from lunar_arguments, tabulates the
 * sines and cosines of their multiples once, and then walks the two term tables, where each row
 * names a combination of multiples and its amplitudes. The sums stay in the scaled units of the
 * tables until the last lines convert them to radians and kilometres. Nothing is kept between
 * calls.
 */
#include "stelor/ephem/moon_position.h"

#include <cmath>
#include <cstdlib>

#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/angle_sum.h"
#include "stelor/ephem/multiple_angles.h"

namespace stelor::ephem {

namespace {

// Multiples of D, M, M', F and the coefficients of sum l (1e-6 deg) and sum r (1e-3 km).
struct LongitudeTerm {
    // The order of the multiples must match args in moon_geocentric, and index 1 is also read on
    // its own to choose the eccentricity factor.
    signed char m[4];
    double l, r;
};

// Multiples of D, M, M', F and the coefficient of sum b (1e-6 deg).
struct LatitudeTerm {
    signed char m[4];
    double b;
};

// l goes with the sine and r with the cosine of the same combined angle. A zero means that the row
// serves only the other sum: the last row adds to the distance but nothing to the longitude.
constexpr LongitudeTerm longitude_terms[60] = {
    {{0, 0, 1, 0}, 6288774, -20905355},
    {{2, 0, -1, 0}, 1274027, -3699111},
    {{2, 0, 0, 0}, 658314, -2955968},
    {{0, 0, 2, 0}, 213618, -569925},
    {{0, 1, 0, 0}, -185116, 48888},
    {{0, 0, 0, 2}, -114332, -3149},
    {{2, 0, -2, 0}, 58793, 246158},
    {{2, -1, -1, 0}, 57066, -152138},
    {{2, 0, 1, 0}, 53322, -170733},
    {{2, -1, 0, 0}, 45758, -204586},
    {{0, 1, -1, 0}, -40923, -129620},
    {{1, 0, 0, 0}, -34720, 108743},
    {{0, 1, 1, 0}, -30383, 104755},
    {{2, 0, 0, -2}, 15327, 10321},
    {{0, 0, 1, 2}, -12528, 0},
    {{0, 0, 1, -2}, 10980, 79661},
    {{4, 0, -1, 0}, 10675, -34782},
    {{0, 0, 3, 0}, 10034, -23210},
    {{4, 0, -2, 0}, 8548, -21636},
    {{2, 1, -1, 0}, -7888, 24208},
    {{2, 1, 0, 0}, -6766, 30824},
    {{1, 0, -1, 0}, -5163, -8379},
    {{1, 1, 0, 0}, 4987, -16675},
    {{2, -1, 1, 0}, 4036, -12831},
    {{2, 0, 2, 0}, 3994, -10445},
    {{4, 0, 0, 0}, 3861, -11650},
    {{2, 0, -3, 0}, 3665, 14403},
    {{0, 1, -2, 0}, -2689, -7003},
    {{2, 0, -1, 2}, -2602, 0},
    {{2, -1, -2, 0}, 2390, 10056},
    {{1, 0, 1, 0}, -2348, 6322},
    {{2, -2, 0, 0}, 2236, -9884},
    {{0, 1, 2, 0}, -2120, 5751},
    {{0, 2, 0, 0}, -2069, 0},
    {{2, -2, -1, 0}, 2048, -4950},
    {{2, 0, 1, -2}, -1773, 4130},
    {{2, 0, 0, 2}, -1595, 0},
    {{4, -1, -1, 0}, 1215, -3958},
    {{0, 0, 2, 2}, -1110, 0},
    {{3, 0, -1, 0}, -892, 3258},
    {{2, 1, 1, 0}, -810, 2616},
    {{4, -1, -2, 0}, 759, -1897},
    {{0, 2, -1, 0}, -713, -2117},
    {{2, 2, -1, 0}, -700, 2354},
    {{2, 1, -2, 0}, 691, 0},
    {{2, -1, 0, -2}, 596, 0},
    {{4, 0, 1, 0}, 549, -1423},
    {{0, 0, 4, 0}, 537, -1117},
    {{4, -1, 0, 0}, 520, -1571},
    {{1, 0, -2, 0}, -487, -1739},
    {{2, 1, 0, -2}, -399, 0},
    {{0, 0, 2, -2}, -381, -4421},
    {{1, 1, 1, 0}, 351, 0},
    {{3, 0, -2, 0}, -340, 0},
    {{4, 0, -3, 0}, 330, 0},
    {{2, -1, 2, 0}, 327, 0},
    {{0, 2, 1, 0}, -323, 1165},
    {{1, 1, -1, 0}, 299, 0},
    {{2, 0, 3, 0}, 294, 0},
    {{2, 0, -1, -2}, 0, 8752},
};

// The multiple of F is odd in every row, which gives a quick check when a row is edited.
constexpr LatitudeTerm latitude_terms[60] = {
    {{0, 0, 0, 1}, 5128122}, {{0, 0, 1, 1}, 280602},  {{0, 0, 1, -1}, 277693},
    {{2, 0, 0, -1}, 173237}, {{2, 0, -1, 1}, 55413},  {{2, 0, -1, -1}, 46271},
    {{2, 0, 0, 1}, 32573},   {{0, 0, 2, 1}, 17198},   {{2, 0, 1, -1}, 9266},
    {{0, 0, 2, -1}, 8822},   {{2, -1, 0, -1}, 8216},  {{2, 0, -2, -1}, 4324},
    {{2, 0, 1, 1}, 4200},    {{2, 1, 0, -1}, -3359},  {{2, -1, -1, 1}, 2463},
    {{2, -1, 0, 1}, 2211},   {{2, -1, -1, -1}, 2065}, {{0, 1, -1, -1}, -1870},
    {{4, 0, -1, -1}, 1828},  {{0, 1, 0, 1}, -1794},   {{0, 0, 0, 3}, -1749},
    {{0, 1, -1, 1}, -1565},  {{1, 0, 0, 1}, -1491},   {{0, 1, 1, 1}, -1475},
    {{0, 1, 1, -1}, -1410},  {{0, 1, 0, -1}, -1344},  {{1, 0, 0, -1}, -1335},
    {{0, 0, 3, 1}, 1107},    {{4, 0, 0, -1}, 1021},   {{4, 0, -1, 1}, 833},
    {{0, 0, 1, -3}, 777},    {{4, 0, -2, 1}, 671},    {{2, 0, 0, -3}, 607},
    {{2, 0, 2, -1}, 596},    {{2, -1, 1, -1}, 491},   {{2, 0, -2, 1}, -451},
    {{0, 0, 3, -1}, 439},    {{2, 0, 2, 1}, 422},     {{2, 0, -3, -1}, 421},
    {{2, 1, -1, 1}, -366},   {{2, 1, 0, 1}, -351},    {{4, 0, 0, 1}, 331},
    {{2, -1, 1, 1}, 315},    {{2, -2, 0, -1}, 302},   {{0, 0, 1, 3}, -283},
    {{2, 1, 1, -1}, -229},   {{1, 1, 0, -1}, 223},    {{1, 1, 0, 1}, 223},
    {{0, 1, -2, -1}, -220},  {{2, 1, -1, -1}, -220},  {{1, 0, 1, 1}, -185},
    {{2, -1, -2, -1}, 181},  {{0, 1, 2, 1}, -177},    {{4, 0, -2, -1}, 176},
    {{4, -1, -1, -1}, 166},  {{1, 0, 1, -1}, -164},   {{4, 0, 1, -1}, 132},
    {{1, 0, -1, -1}, -119},  {{4, -1, 0, -1}, 115},   {{2, -2, 0, 1}, 107},
};

// The reduction is done in degrees, before the conversion, because the polynomials grow to many
// turns: at t = 1 the one for D gives about 445564.96 degrees, which is 244.96 after 1237 full
// turns are removed.
double reduced_rad(double deg) {
    return reduce_360(deg) * deg_to_rad;
}

// The eccentricity factor a term's coefficient is multiplied by: E for |M| = 1, E^2 for |M| = 2.
double eccentricity_factor(int m, double e) {
    // The sign of the multiple does not matter, so a row with M = -2 gets e * e just like one with
    // M = 2. Rows without M keep their coefficient unchanged.
    int k = std::abs(m);
    return k == 1 ? e : (k == 2 ? e * e : 1.0);
}

} // namespace

// The powers of t are formed once and shared by the polynomials, which are evaluated in degrees.
// The factor e is a plain ratio and is not reduced; at t = 1 it is 1 - 0.002516 - 0.0000074 =
// 0.9974766. moon_geocentric does not use omega_rad.
LunarArguments lunar_arguments(double t_cent) {
    const double t = t_cent, t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    LunarArguments a;
    a.omega_rad = reduced_rad(125.044555 - 1934.1361849 * t + 0.0020762 * t2 + 0.000002139449 * t3 -
                              0.0000000164973 * t4);
    a.d_rad = reduced_rad(297.8502042 + 445267.1115168 * t - 0.00163 * t2 + 0.000001831945 * t3 -
                          0.00000000884447 * t4);
    a.m_rad = reduced_rad(357.5291092 + 35999.0502909 * t - 0.0001536 * t2 + 0.00000004083299 * t3);
    a.m_prime_rad = reduced_rad(134.9634114 + 477198.8676313 * t + 0.008997 * t2 +
                                0.00001434741 * t3 - 0.0000000679717 * t4);
    a.f_rad = reduced_rad(93.2720993 + 483202.0175273 * t - 0.0034029 * t2 - 0.0000002836075 * t3 +
                          0.00000000115833 * t4);
    a.e = 1.0 - 0.002516 * t - 0.0000074 * t2;
    return a;
}

EclipticPosition moon_geocentric(double t_cent) {
    const double t = t_cent, t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    const double l_prime = reduced_rad(218.3164591 + 481267.88134236 * t - 0.0013268 * t2 +
                                       0.000001855835 * t3 - 0.0000000153388 * t4);
    const LunarArguments a = lunar_arguments(t_cent);
    // These three angles are left unreduced, since they are only passed to sine and cosine.
    const double a1 = (119.75 + 131.849 * t) * deg_to_rad;
    const double a2 = (53.09 + 479264.290 * t) * deg_to_rad;
    const double a3 = (313.45 + 481266.484 * t) * deg_to_rad;

    // The tables reach multiple 4, the largest absolute value in either term table. A new row with
    // a larger multiple would need a larger table and a larger first argument to multiple_angles.
    MultipleTables<4, 4> tables;
    const double args[4] = {a.d_rad, a.m_rad, a.m_prime_rad, a.f_rad};
    for (int i = 0; i < 4; ++i) multiple_angles(4, args[i], tables.sin_kx[i], tables.cos_kx[i]);

    double sum_l = 0.0, sum_r = 0.0, sum_b = 0.0;
    // For example, the first row has only M' set, so its factor is 1 and it adds 6288774 *
    // sin(M'), a swing of up to 6.288774 degrees, to the longitude.
    for (const LongitudeTerm& term : longitude_terms) {
        double s, c;
        combined_angle(tables, term.m, &s, &c);
        double f = eccentricity_factor(term.m[1], a.e);
        sum_l += term.l * f * s;
        sum_r += term.r * f * c;
    }
    for (const LatitudeTerm& term : latitude_terms) {
        double s, c;
        combined_angle(tables, term.m, &s, &c);
        sum_b += term.b * eccentricity_factor(term.m[1], a.e) * s;
    }
    // These corrections are in the same 1e-6 degree units as the sums, so they must be added
    // before the scaling below. They are not multiplied by the eccentricity factor.
    sum_l += 3958.0 * std::sin(a1) + 1962.0 * std::sin(l_prime - a.f_rad) + 318.0 * std::sin(a2);
    sum_b += -2235.0 * std::sin(l_prime) + 382.0 * std::sin(a3) +
             350.0 * std::sin(a1) * std::cos(a.f_rad) + 127.0 * std::sin(l_prime - a.m_prime_rad) -
             115.0 * std::sin(l_prime + a.m_prime_rad);

    double lon = l_prime + sum_l * 1e-6 * deg_to_rad;
    if (lon < 0.0) lon += two_pi;
    // sum_r is in thousandths of a kilometre. With the first row alone and cos(M') = 1 the
    // distance is 385000.56 - 20905.355 = 364095.205 km.
    return {lon, sum_b * 1e-6 * deg_to_rad, 385000.56 + sum_r / 1000.0};
}

} // namespace stelor::ephem
