/*
 * Fits a polynomial from pixel offsets to tangent-plane coordinates by least squares. The fit
 * first settles the tangent point and its axes, then projects each reference star onto that plane
 * and sums its terms into the normal equations, which gaussj solves for both coordinates at once.
 * The projection reads the axes stored in the plate, so these must be set before
 * tangent_coordinates is called.
 */
#include "common/astro/fit_plate.h"

#include "common/astro/astro_constants.h"
#include "common/astro/gaussj.h"
#include "common/astro/vector_to_angles.h"

#include <cmath>

namespace astro {
namespace {

void unit_vector(float ra_hours, float dec_deg, float (&s)[3]) {
    const double ra = ra_hours * pi / 12.0;
    const double dec = dec_deg * pi / 180.0;
    s[0] = static_cast<float>(std::cos(dec) * std::cos(ra));
    s[1] = static_cast<float>(std::cos(dec) * std::sin(ra));
    s[2] = static_cast<float>(std::sin(dec));
}

float dot(const float (&a)[3], const float (&b)[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Tangent point, reference pixel and the frame vectors C, E1, E2.
void set_tangent_frame(Plate& plate) {
    // The pair -1 and 100 marks an unset tangent point. A fit replaces it with real angles, so a
    // later fit of the same plate keeps that tangent point and reference pixel unless the pair is
    // restored.
    if (plate.alpha0_rad == -1.0f && plate.delta0_rad == 100.0f) {
        double sum[3] = {0.0, 0.0, 0.0};
        double sx = 0.0, sy = 0.0;
        for (int i = 0; i < plate.star_count; ++i) {
            const ReferenceStar& star = plate.stars[i];
            float s[3];
            unit_vector(star.ra_hours, star.dec_deg, s);
            // Averaging vectors avoids the wrap at 24 h: stars at 23 h and 1 h on the equator
            // average to 0 h, where averaging the hours would give 12 h.
            for (int k = 0; k < 3; ++k) sum[k] += s[k];
            sx += star.x;
            sy += star.y;
        }
        const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        // With no stars, or vectors that cancel, the direction falls back to the celestial pole
        // instead of dividing by zero.
        for (int k = 0; k < 3; ++k)
            plate.c[k] = static_cast<float>(length > 0.0 ? sum[k] / length : (k == 2 ? 1.0 : 0.0));
        vector_to_angles(plate.c[0], plate.c[1], plate.c[2], plate.delta0_rad, plate.alpha0_rad);
        if (plate.star_count > 0) {
            plate.x0_px = static_cast<float>(sx / plate.star_count);
            plate.y0_px = static_cast<float>(sy / plate.star_count);
        }
    } else {
        const double a0 = plate.alpha0_rad, d0 = plate.delta0_rad;
        plate.c[0] = static_cast<float>(std::cos(d0) * std::cos(a0));
        plate.c[1] = static_cast<float>(std::cos(d0) * std::sin(a0));
        plate.c[2] = static_cast<float>(std::sin(d0));
    }
    const double a0 = plate.alpha0_rad, d0 = plate.delta0_rad;
    // E2 points south and E1 west at the tangent point, both perpendicular to C. For angles 0, 0
    // they are (0, 0, -1) and (0, -1, 0).
    plate.e2[0] = static_cast<float>(std::sin(d0) * std::cos(a0));
    plate.e2[1] = static_cast<float>(std::sin(d0) * std::sin(a0));
    plate.e2[2] = static_cast<float>(-std::cos(d0));
    plate.e1[0] = static_cast<float>(std::sin(a0));
    plate.e1[1] = static_cast<float>(-std::cos(a0));
    plate.e1[2] = 0.0f;
}

} // namespace

void plate_terms(double dx, double dy, int order, double (&t)[max_plate_terms + 1]) {
    t[0] = 0.0;
    t[1] = dx;
    t[2] = dy;
    t[3] = 1.0;
    // Entries above the requested order are left as they were, so callers may read only the first
    // 3, 6 or 10 terms for orders 1, 2 and 3.
    if (order >= 2) {
        t[4] = dx * dx;
        t[5] = dx * dy;
        t[6] = dy * dy;
    }
    if (order >= 3) {
        t[7] = dx * dx * dx;
        t[8] = dx * dx * dy;
        t[9] = dx * dy * dy;
        t[10] = dy * dy * dy;
    }
}

bool tangent_coordinates(const Plate& plate, float ra_hours, float dec_deg, float& xi, float& eta) {
    float s[3];
    unit_vector(ra_hours, dec_deg, s);
    const float sc = dot(s, plate.c);
    // Also rejects a value that is not a number, and leaves xi and eta untouched.
    if (!(sc > 0.0f)) return false;
    xi = dot(s, plate.e1) / sc;
    eta = dot(s, plate.e2) / sc;
    return true;
}

bool fit_plate(Plate& plate, core::MessageSink& sink) {
    set_tangent_frame(plate);
    if (plate.order < 1) plate.order = 1;
    if (plate.order > max_plate_order) plate.order = max_plate_order;
    plate.term_count = static_cast<std::int16_t>(plate_term_count(plate.order));
    const int n = plate.term_count;
    GaussjMatrix normal = {};
    GaussjColumns rhs = {};
    double t[max_plate_terms + 1] = {};
    for (int i = 0; i < plate.star_count; ++i) {
        const ReferenceStar& star = plate.stars[i];
        // Offsets from the reference pixel keep the powers small: an offset of 100 cubes to 1e6, a
        // raw coordinate of 1000 to 1e9.
        plate_terms(static_cast<double>(star.x) - plate.x0_px,
                    static_cast<double>(star.y) - plate.y0_px, plate.order, t);
        float xi = 0.0f, eta = 0.0f;
        // A star on the far side of the sky carries no information for a tangent plane: its
        // targets stay 0 so that it cannot throw the fit to infinity.
        tangent_coordinates(plate, star.ra_hours, star.dec_deg, xi, eta);
        for (int j = 1; j <= n; ++j) {
            for (int k = 1; k <= n; ++k) normal[j][k] += t[j] * t[k];
            rhs[j][1] += t[j] * xi;
            rhs[j][2] += t[j] * eta;
        }
    }
    // The solver works in place, so rhs holds the coefficients afterwards. With fewer distinct
    // star positions than terms the system has no unique solution. On failure the tangent frame,
    // order and term count have already been updated.
    const GaussjStatus status = gaussj(normal, n, rhs);
    if (status != GaussjStatus::ok) {
        sink.message(gaussj_message(status));
        return false;
    }
    for (int j = 1; j <= max_plate_terms; ++j) {
        // Unused terms are zeroed so that nothing remains from an earlier fit of higher order.
        plate.coefficients[j][1] = j <= n ? rhs[j][1] : 0.0;
        plate.coefficients[j][2] = j <= n ? rhs[j][2] : 0.0;
    }
    return true;
}

} // namespace astro
