/*
 * Draws one frame's piece of a synthetic meteor trail in two passes. The first spreads the frame's
 * light over Gaussian stamps summed in the scratch image t.light; the second walks the box those
 * stamps touched, adds noise, writes rounded pixels to the frame and clears the scratch.
 * Overlapping stamps are thus summed before noise and rounding, which act once per pixel.
 */
#include "stelor/selftest/meteor_render.h"

#include <cmath>

namespace stelor::selftest {

float pixel_sum_of_mag(const PlatePhotometry& p, float mag) {
    if (p.slope == 0.0f) return 0.0f;
    // With slope -2.5 and zero point 15, magnitude 10 gives 10^2 = 100.
    return std::pow(10.0f, (mag - p.zero_point) / p.slope);
}

float render_meteor_frame(const SyntheticMeteor& m, int k, float rate_hz,
                          const PlatePhotometry& photometry, RenderTarget& t,
                          SelfTestRandom& random) {
    if (k < 0 || k >= m.frames || m.duration_s <= 0.0f) return 0.0f;
    const float t0 = k / rate_hz;
    float t1 = (k + 1) / rate_hz;
    if (t1 > m.duration_s) t1 = m.duration_s;
    if (t1 <= t0) return 0.0f;
    const float u0 = t0 / m.duration_s;
    const float u1 = t1 / m.duration_s;
    // A star of the frame's magnitude gives the light of a whole exposure; a last frame cut short
    // gets its share.
    const float mag = m.peak_mag - 2.5f * std::log10(light_fraction(m, 0.5f * (u0 + u1)));
    const float sum = pixel_sum_of_mag(photometry, mag) * (t1 - t0) * rate_hz;
    const float dx = m.x1_px - m.x0_px;
    const float dy = m.y1_px - m.y0_px;
    const float length = std::hypot(dx, dy) * (u1 - u0);
    // The 1 gives a motionless meteor one sample and avoids a division by zero below; a trail of
    // 3.2 pixels gets 7 samples.
    const int samples = 1 + static_cast<int>(length * 2.0f);
    const float each = sum / samples;
    constexpr int max_reach = 3; // 3 sigma of the star image
    const int reach = static_cast<int>(std::ceil(3.0f * psf_sigma_px));
    static_assert(3.0f * psf_sigma_px <= static_cast<float>(max_reach));
    const float inv_two_s2 = 1.0f / (2.0f * psf_sigma_px * psf_sigma_px);
    const float norm = 1.0f / (6.2831853f * psf_sigma_px * psf_sigma_px);
    int bx0 = t.width, by0 = t.height, bx1 = -1, by1 = -1;
    for (int i = 0; i < samples; ++i) {
        const float u = u0 + (u1 - u0) * (i + 0.5f) / samples;
        const float cx = m.x0_px + u * dx;
        const float cy = m.y0_px + u * dy;
        const int ix = static_cast<int>(std::floor(cx + 0.5f));
        const int iy = static_cast<int>(std::floor(cy + 0.5f));
        // The Gaussian is separable: one factor per column and one per row of the stamp.
        float gx[2 * max_reach + 1], gy[2 * max_reach + 1];
        for (int d = -reach; d <= reach; ++d) {
            // Offsets run from the exact centre, not the rounded pixel, so the trail moves
            // smoothly between pixels.
            const float ex = ix + d - cx, ey = iy + d - cy;
            gx[d + reach] = std::exp(-ex * ex * inv_two_s2);
            gy[d + reach] = std::exp(-ey * ey * inv_two_s2);
        }
        for (int y = iy - reach; y <= iy + reach; ++y) {
            if (y < 0 || y >= t.height) continue;
            const float row = each * norm * gy[y - iy + reach];
            for (int x = ix - reach; x <= ix + reach; ++x) {
                if (x < 0 || x >= t.width) continue;
                t.light[y * t.width + x] += row * gx[x - ix + reach];
            }
        }
        if (ix - reach < bx0) bx0 = ix - reach;
        if (ix + reach > bx1) bx1 = ix + reach;
        if (iy - reach < by0) by0 = iy - reach;
        if (iy + reach > by1) by1 = iy + reach;
    }
    // Stamps may lie off the image. If all lie beyond one side, clamping leaves an inverted range
    // and the loops below do nothing.
    if (bx0 < 0) bx0 = 0;
    if (by0 < 0) by0 = 0;
    if (bx1 > t.width - 1) bx1 = t.width - 1;
    if (by1 > t.height - 1) by1 = t.height - 1;
    float added = 0.0f;
    for (int y = by0; y <= by1; ++y) {
        for (int x = bx0; x <= bx1; ++x) {
            const int i = y * t.width + x;
            const float s = t.light[i];
            // Cleared before the skip below, since the next call needs the scratch image at 0.
            t.light[i] = 0.0f;
            if (s <= 0.0f) continue;
            const float sigma = t.noise_levels[i] / 3.0f;
            const float b = t.background[i] > 0 ? t.background[i] : 1.0f;
            // With noise level 12 and background 40, sigma is 4 and g is 0.4; light of 10 then
            // gets variance 4, a deviation of 2 grey levels.
            float g = sigma * sigma / b;
            if (g > 1.0f) g = 1.0f;
            const float noisy = s + static_cast<float>(gaussian(random)) * std::sqrt(g * s);
            float v = t.frame[i] + noisy;
            v = std::floor(v + 0.5f);
            if (v < 0.0f) v = 0.0f;
            if (v > 255.0f) v = 255.0f;
            // Measured after rounding and clipping, so it counts what the frame really gained,
            // which is less than the light put in where pixels saturate.
            added += v - t.frame[i];
            t.frame[i] = static_cast<std::uint8_t>(v);
        }
    }
    return added;
}

} // namespace stelor::selftest
