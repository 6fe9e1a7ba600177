/*
 * Moves J2000.0 positions along with the sky's rotation over an elapsed sidereal time.
 * centuries_since_j2000 gives the date, sky_turn_matrix builds the rotation for it, and turn_sky
 * applies that matrix to one position, rebuilding it only when the date or elapsed time differs
 * from the cached pair.
 */
#include "common/astro/sky_turn.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/julian_date.h"
#include "common/astro/precession_matrix.h"

namespace astro {

double centuries_since_j2000(const core::CivilTime& instant) {
    // The time becomes a fraction of the day: 12:00 on 1 January 2000 gives day 1.5, JD 2451545.0
    // and a result of 0.
    const double day =
        instant.day + (instant.hour + instant.minute / 60.0 + instant.seconds / 3600.0) / 24.0;
    return (julian_date(day, instant.year, instant.month) - 2451545.0) / 36525.0;
}

void sky_turn_matrix(double t_cent, double elapsed_sidereal_hours, double matrix[3][3]) {
    double p[3][3];
    precession_matrix(0.0, t_cent, p);
    const double angle = elapsed_sidereal_hours * radians_per_hour;
    const double s = std::sin(angle), c = std::cos(angle);
    // A positive angle raises right ascension: 6 hours carry (1, 0, 0) to (0, 1, 0).
    const double turn[3][3] = {{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}};
    double tp[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tp[i][j] = turn[i][0] * p[0][j] + turn[i][1] * p[1][j] + turn[i][2] * p[2][j];
    // The swapped indices of p apply its transpose, which for a rotation is its inverse.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            matrix[i][j] = p[0][i] * tp[0][j] + p[1][i] * tp[1][j] + p[2][i] * tp[2][j];
}

void turn_sky(SkyTurnCache& cache, double t_cent, double elapsed_sidereal_hours, double ra_hours,
              double dec_deg, double& ra_out_hours, double& dec_out_deg) {
    // Compared exactly, so even the smallest change rebuilds the matrix.
    if (!cache.valid || cache.t_cent != t_cent ||
        cache.elapsed_sidereal_hours != elapsed_sidereal_hours) {
        sky_turn_matrix(t_cent, elapsed_sidereal_hours, cache.matrix);
        cache.t_cent = t_cent;
        cache.elapsed_sidereal_hours = elapsed_sidereal_hours;
        cache.valid = true;
    }
    const double ra = ra_hours * radians_per_hour, dec = dec_deg * radians_per_degree;
    const double v[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
    double w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = cache.matrix[i][0] * v[0] + cache.matrix[i][1] * v[1] + cache.matrix[i][2] * v[2];
    // Unlike asin, this stays accurate near the poles and needs no clamping.
    dec_out_deg = std::atan2(w[2], std::hypot(w[0], w[1])) * degrees_per_radian;
    double out = std::atan2(w[1], w[0]) * hours_per_radian;
    if (out < 0.0) out += 24.0;
    // A tiny negative value plus 24 can round to exactly 24, which must become 0.
    if (out >= 24.0) out -= 24.0;
    ra_out_hours = out;
}

} // namespace astro
