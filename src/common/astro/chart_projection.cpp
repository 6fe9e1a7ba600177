/*
 * Projects sky positions onto flat star charts and sets up the views they are drawn in. A view is
 * built once per chart, either from the fixed whole-sky centres or by field_chart, and is then
 * passed with a scale to project_to_chart for each point. The functions keep no state between
 * calls.
 */
#include "common/astro/chart_projection.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/sky_turn.h"

namespace astro {

// The sines and cosines must match the two angles, so build a new view rather than changing an
// angle in place.
ChartView chart_view(double ra_rad, double dec_rad) {
    ChartView v;
    v.ra_rad = ra_rad;
    v.dec_rad = dec_rad;
    v.sin_ra = std::sin(ra_rad);
    v.cos_ra = std::cos(ra_rad);
    v.sin_dec = std::sin(dec_rad);
    v.cos_dec = std::cos(dec_rad);
    return v;
}

void whole_sky_views(ChartView views[whole_sky_chart_count]) {
    const double centres[whole_sky_chart_count][2] = {
        {0, 90}, {90, 45}, {270, 45}, {0, 0}, {120, 0}, {240, 0}, {90, -45}, {270, -45}, {0, -90},
    };
    for (int i = 0; i < whole_sky_chart_count; ++i) {
        views[i] =
            chart_view(centres[i][0] * radians_per_degree, centres[i][1] * radians_per_degree);
    }
}

ChartPoint project_to_chart(const ChartView& view, double ra_rad, double dec_rad,
                            double pixels_per_unit, int width, int height) {
    ChartPoint p;
    const double sin_dec = std::sin(dec_rad), cos_dec = std::cos(dec_rad);
    const double cos_d_ra = std::cos(ra_rad - view.ra_rad);
    // Separation below pi/2: the cosine of the separation is positive (beyond rounding, so that
    // the pole is not seen from the equator).
    const double cos_separation = view.sin_dec * sin_dec + view.cos_dec * cos_dec * cos_d_ra;
    // Written as a negated test so that a NaN is rejected too. A rejected point keeps visible
    // false and pixel (0, 0).
    if (!(cos_separation > 1e-12)) return p;
    const double u = cos_dec * std::sin(view.ra_rad - ra_rad);
    const double v = view.cos_dec * sin_dec - view.sin_dec * cos_dec * cos_d_ra;
    p.visible = true;
    // Uses floor because a cast alone would round -0.5 to 0 and pull outside points onto the edge.
    // A visible point can still lie outside the image, so the caller has to check bounds. At
    // height 480, v = 0 gives row 239.
    p.column = static_cast<int>(std::floor(width / 2 + u * pixels_per_unit));
    p.row = height - 1 - static_cast<int>(std::floor(height / 2 + v * pixels_per_unit));
    return p;
}

FieldChart field_chart(double alpha0_rad, double delta0_rad, int frame_size_deg, int width,
                       int height, bool unguided, double elapsed_sidereal_hours,
                       double hours_until_end, double t_cent) {
    FieldChart c;
    const int f = frame_size_deg > 0 ? frame_size_deg : 1;
    // For f = 50 the integer quotient is 3, giving 3 sin 25° = 1.268. With a 640 x 480 image the
    // aspect is 66.7, the guided extent 84.5 and the scale about 681 pixels per unit.
    const double factor = (180 / f) * std::sin(f * pi / 360.0);
    const double aspect = static_cast<double>(width) * f / height;
    double ra = alpha0_rad, dec = delta0_rad;
    if (unguided) {
        double turn[3][3];
        // Aims at the middle of the remaining night: with 4 hours left, the turn is the elapsed
        // time plus 2 hours.
        sky_turn_matrix(t_cent, elapsed_sidereal_hours + hours_until_end * 0.5, turn);
        const double v[3] = {std::cos(delta0_rad) * std::cos(alpha0_rad),
                             std::cos(delta0_rad) * std::sin(alpha0_rad), std::sin(delta0_rad)};
        double w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = turn[i][0] * v[0] + turn[i][1] * v[1] + turn[i][2] * v[2];
        ra = std::atan2(w[1], w[0]);
        // atan2 returns -pi to pi, so negative angles are moved up into [0, 2pi).
        if (ra < 0.0) ra += two_pi;
        dec = std::atan2(w[2], std::hypot(w[0], w[1]));
        c.extent = factor * (aspect + 15.0 * hours_until_end * std::cos(delta0_rad));
    } else {
        c.extent = factor * aspect;
    }
    if (c.extent > 144.0) c.extent = 144.0;
    // Catches zero, negative and NaN extents before the division below. A field above 180 degrees
    // gets here with 0, since 180 / f is then 0.
    if (!(c.extent > 0.0)) c.extent = 1.0;
    c.view = chart_view(ra, dec);
    c.pixels_per_unit = (width / 2) / c.extent * 180.0;
    c.magnitude_limit = chart_magnitude_limit(c.extent);
    return c;
}

float chart_magnitude_limit(double e) {
    // Later tests overwrite earlier ones, so the thresholds must stay in falling order: an extent
    // of 28 passes 100 to 30 and ends at 7.0.
    float limit = 4.7f;
    if (e <= 100) limit = 5.0f;
    if (e <= 65) limit = 5.5f;
    if (e <= 50) limit = 6.0f;
    if (e <= 40) limit = 6.5f;
    if (e <= 30) limit = 7.0f;
    if (e <= 25) limit = 7.5f;
    if (e <= 20) limit = 8.0f;
    return limit;
}

} // namespace astro
