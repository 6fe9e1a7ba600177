/*
 * Turns image pixels into sky positions in two stages. plate_to_sky evaluates the plate polynomial
 * and projects the result onto the sphere; pixel_to_sky starts from that position and, unless the
 * mode is guided, moves it by the sidereal time elapsed since the reference instant. The
 * MappingState passed in is written to as well as read, since its caches and elapsed time carry
 * over between calls.
 */
#include "common/astro/pixel_to_sky.h"

#include "common/astro/astro_constants.h"
#include "common/astro/drift_rotate.h"
#include "common/astro/fit_plate.h"
#include "common/astro/julian_day_number.h"
#include "common/astro/local_sidereal_time.h"
#include "common/astro/precess_equatorial.h"
#include "common/astro/sky_turn.h"
#include "common/astro/vector_to_angles.h"

#include <cmath>

namespace astro {
namespace {

// Drift rate divisor: degrees of hour angle per hour of drift time.
constexpr double drift_rate_divisor = 15.042;

} // namespace

void plate_to_sky(const Plate& plate, float x, float y, float& dec_deg, float& ra_hours) {
    double t[max_plate_terms + 1] = {};
    // The clamp keeps the term count within t and the coefficient rows: order 0 is evaluated as 1
    // (3 terms), order 7 as 3 (10 terms).
    const int order =
        plate.order < 1 ? 1 : (plate.order > max_plate_order ? max_plate_order : plate.order);
    plate_terms(static_cast<double>(x) - plate.x0_px, static_cast<double>(y) - plate.y0_px, order,
                t);
    double xi = 0.0, eta = 0.0;
    for (int j = 1; j <= plate_term_count(order); ++j) {
        xi += t[j] * plate.coefficients[j][1];
        eta += t[j] * plate.coefficients[j][2];
    }
    // c, e1 and e2 are orthonormal, so this is the length of c + xi e1 + eta e2; xi = eta = 0
    // gives the tangent point itself.
    const double norm = std::sqrt(xi * xi + 1.0 + eta * eta);
    float s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = static_cast<float>((plate.c[k] + xi * plate.e1[k] + eta * plate.e2[k]) / norm);
    float dec = 0, ra = 0;
    vector_to_angles(s[0], s[1], s[2], dec, ra);
    dec_deg = static_cast<float>(dec * degrees_per_radian);
    ra_hours = static_cast<float>(ra * hours_per_radian);
    // A value just below 24 h can round up to 24.0 in single precision, which would break the
    // half-open range.
    if (ra_hours >= 24.0f) ra_hours = 0.0f;
}

void pixel_to_sky(const Plate& plate, MappingState& state, const core::CivilTime& instant, float x,
                  float y, float& dec_deg, float& ra_hours) {
    plate_to_sky(plate, x, y, dec_deg, ra_hours);
    // Returning here leaves elapsed_sidereal_hours at the value of an earlier call.
    if (state.mode == OperationMode::guided) return;
    // Dates and clock times are differenced separately, so midnight needs no special case: 23:00
    // to 01:00 the next day is 1 - 22/24 = 0.0833 days, about 2.005 sidereal hours. A frame before
    // the reference instant gives a negative span.
    const double days =
        (static_cast<double>(julian_day_number(instant.year, instant.month, instant.day)) -
         julian_day_number(state.reference_year, state.reference_month, state.reference_day)) +
        ((instant.hour + instant.minute / 60.0 + instant.seconds / 3600.0) -
         (state.reference_hour + state.reference_minute / 60.0 + state.reference_second / 3600.0)) /
            24.0;
    const double elapsed = sidereal_hours_elapsed(days);
    state.elapsed_sidereal_hours = elapsed;
    const double t_cent = centuries_since_j2000(instant);
    double ra = 0.0, dec = 0.0;
    if (state.mode == OperationMode::drifting) {
        // The mount drifts in its own frame, given in the frame of date; the sky turns about
        // the pole of date.
        precess_equatorial(ra_hours * radians_per_hour, dec_deg * radians_per_degree, 0.0, t_cent,
                           ra, dec);
        float dec_d = 0, ra_d = 0;
        drift_rotate(state.drift_cache, state.drift_a_deg, state.drift_b_deg,
                     static_cast<float>(ra * hours_per_radian),
                     static_cast<float>(dec * degrees_per_radian), false, dec_d, ra_d);
        // With drift_c = 15.042, two elapsed sidereal hours take 2 h off the right ascension in
        // the drift frame.
        ra_d = static_cast<float>(ra_d - state.drift_c * elapsed / drift_rate_divisor);
        float dec_back = 0, ra_back = 0;
        drift_rotate(state.drift_cache, state.drift_a_deg, state.drift_b_deg, ra_d, dec_d, true,
                     dec_back, ra_back);
        // The sum may fall outside 0..24 h; precess_equatorial reduces the angle itself.
        precess_equatorial((ra_back + elapsed) * radians_per_hour, dec_back * radians_per_degree,
                           t_cent, 0.0, ra, dec);
        // Back to hours and degrees, the units turn_sky works in, so both branches share the code
        // below.
        ra *= hours_per_radian;
        dec *= degrees_per_radian;
    } else {
        turn_sky(state.sky_turn, t_cent, elapsed, ra_hours, dec_deg, ra, dec);
    }
    dec_deg = static_cast<float>(dec);
    ra_hours = static_cast<float>(ra);
    if (ra_hours >= 24.0f) ra_hours = 0.0f;
}

} // namespace astro
