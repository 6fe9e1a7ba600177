/*
 * Draws random meteors by rejection: draw_synthetic_meteor picks brightness, speed, direction,
 * duration and middle point, derives both ends of the path, and keeps the first draw that
 * path_on_sky accepts. That check walks the path through sky_at, which tests picture edge and
 * mask. light_fraction later gives the brightness along the accepted meteor's duration.
 */
#include "stelor/selftest/synthetic_meteor.h"

#include <cmath>

namespace stelor::selftest {

namespace {

constexpr double degrees = 3.14159265358979323846 / 180.0;

bool sky_at(const MeteorDraw& d, float x, float y) {
    // The edge test comes before the mask lookup and keeps its rounded indices inside the array.
    if (x < edge_margin_px || y < edge_margin_px || x > d.width - 1 - edge_margin_px ||
        y > d.height - 1 - edge_margin_px)
        return false;
    if (d.mask == nullptr) return true;
    const int ix = static_cast<int>(x + 0.5f);
    const int iy = static_cast<int>(y + 0.5f);
    return d.mask[iy * d.width + ix] != 0;
}

// The path from (x0, y0) to (x1, y1), sampled every pixel, lies on seen sky.
bool path_on_sky(const MeteorDraw& d, float x0, float y0, float x1, float y1) {
    const float length = std::hypot(x1 - x0, y1 - y0);
    // At least one step, so a path of zero length divides by 1 and not by 0. A length of 7.3 gives
    // 8 steps, both ends included.
    const int steps = static_cast<int>(length) + 1;
    for (int i = 0; i <= steps; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(steps);
        if (!sky_at(d, x0 + u * (x1 - x0), y0 + u * (y1 - y0))) return false;
    }
    return true;
}

} // namespace

bool draw_synthetic_meteor(SelfTestRandom& random, const MeteorDraw& d, SyntheticMeteor& m) {
    // The limits are pulled inwards, so speeds keep clear of the accepted range's borders: 1 and
    // 40 become 1.25 and about 36.4. A range turned inside out by this shrinks to v_lo.
    float v_lo = (d.minimum_velocity_deg_s > 1.0f ? d.minimum_velocity_deg_s : 1.0f) * 1.25f;
    float v_hi = (d.maximum_velocity_deg_s < fastest_velocity_deg_s ? d.maximum_velocity_deg_s
                                                                    : fastest_velocity_deg_s) /
                 1.1f;
    if (v_hi < v_lo) v_hi = v_lo;
    const float px_per_deg = d.field_height_deg > 0.0f ? d.height / d.field_height_deg : 0.0f;
    // One frame more than the minimum: 3 frames at 10 Hz need 0.4 s, while at 25 Hz the 0.16 s has
    // no effect.
    const float shortest_s = (d.minimum_frame_count + 1) / d.frame_rate_hz;
    // Each attempt redraws all values, not just the place. After a failure m holds the last
    // rejected draw.
    for (int attempt = 0; attempt < placement_attempts; ++attempt) {
        m.peak_mag = static_cast<float>(uniform(random, d.limiting_mag - brightest_below_lm_mag,
                                                d.limiting_mag + faintest_above_lm_mag));
        m.velocity_deg_s =
            static_cast<float>(v_lo * std::exp(uniform(random) * std::log(v_hi / v_lo)));
        m.direction_deg = static_cast<float>(uniform(random, 0.0, 360.0));
        m.duration_s = static_cast<float>(uniform(random, shortest_duration_s, longest_duration_s));
        if (m.duration_s < shortest_s) m.duration_s = shortest_s;
        m.peak_fraction = static_cast<float>(uniform(random, 0.3, 0.7));
        const float xm = static_cast<float>(uniform(random, 0.0, d.width - 1.0));
        const float ym = static_cast<float>(uniform(random, 0.0, d.height - 1.0));
        const float half = 0.5f * m.velocity_deg_s * px_per_deg * m.duration_s;
        const float c = static_cast<float>(std::cos(m.direction_deg * degrees));
        const float s = static_cast<float>(std::sin(m.direction_deg * degrees));
        m.x0_px = xm - half * c;
        m.y0_px = ym - half * s;
        m.x1_px = xm + half * c;
        m.y1_px = ym + half * s;
        // Rounded up so the last partial frame counts: 0.5 s at 25 Hz gives 13 frames.
        m.frames = static_cast<int>(std::ceil(m.duration_s * d.frame_rate_hz));
        if (path_on_sky(d, m.x0_px, m.y0_px, m.x1_px, m.y1_px)) return true;
    }
    return false;
}

// With the peak at 0.3, u = 0.15 is halfway up and gives 0.1 + 0.9 * 0.5 = 0.55. The ends and
// anything outside return 0.1, never 0, which also keeps both divisions away from a zero divisor.
float light_fraction(const SyntheticMeteor& m, float u) {
    if (u <= 0.0f || u >= 1.0f) return 0.1f;
    const float p = m.peak_fraction;
    return 0.1f + 0.9f * (u < p ? u / p : (1.0f - u) / (1.0f - p));
}

} // namespace stelor::selftest
