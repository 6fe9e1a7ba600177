// The synthetic meteors: drawn from the documented distribution inside the seen sky, rendered
// with the light the plate's photometry gives their magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stelor/selftest/meteor_render.h"
#include "stelor/selftest/synthetic_meteor.h"

namespace {

using namespace stelor::selftest;

constexpr int w = 384;
constexpr int h = 288;

TEST(SyntheticMeteor, DrawsFollowTheDistributionAndStayOnTheSeenSky) {
    // The left half of the picture is masked.
    std::vector<std::uint8_t> mask(w * h, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) mask[y * w + x] = 0;
    MeteorDraw d;
    d.mask = mask.data();
    d.limiting_mag = 5.0f;
    d.minimum_velocity_deg_s = 2.0f;
    d.maximum_velocity_deg_s = 45.0f;
    d.minimum_frame_count = 4;
    SelfTestRandom random;
    seed_random(random, 11);
    double log_v_sum = 0, mag_sum = 0;
    int n = 0, down = 0;
    for (int i = 0; i < 2000; ++i) {
        SyntheticMeteor m;
        ASSERT_TRUE(draw_synthetic_meteor(random, d, m));
        ++n;
        EXPECT_GE(m.peak_mag, 1.0f);
        EXPECT_LT(m.peak_mag, 5.5f);
        EXPECT_GE(m.velocity_deg_s, 2.5f - 1e-4f);
        EXPECT_LE(m.velocity_deg_s, 40.0f / 1.1f + 1e-4f); // the fastest drawn is 40 deg/s
        EXPECT_GE(m.duration_s, 0.3f);
        EXPECT_LT(m.duration_s, 1.0f);
        EXPECT_GE(m.frames, 5);
        EXPECT_GE(m.peak_fraction, 0.3f);
        EXPECT_LE(m.peak_fraction, 0.7f);
        for (float x : {m.x0_px, m.x1_px}) {
            EXPECT_GE(x, w / 2 - 0.5f);
            EXPECT_LE(x, w - 1 - edge_margin_px);
        }
        for (float y : {m.y0_px, m.y1_px}) {
            EXPECT_GE(y, edge_margin_px);
            EXPECT_LE(y, h - 1 - edge_margin_px);
        }
        const float length = std::hypot(m.x1_px - m.x0_px, m.y1_px - m.y0_px);
        EXPECT_NEAR(length, m.velocity_deg_s * h / 30.0f * m.duration_s, 1e-2f * length + 1e-3f);
        mag_sum += m.peak_mag;
        if (m.y1_px > m.y0_px) ++down;
    }
    EXPECT_NEAR(mag_sum / n, 3.25, 0.1);
    EXPECT_NEAR(static_cast<double>(down) / n, 0.5, 0.05);

    // Over the whole picture the velocities are log-uniform but for the long paths that do not
    // fit (the fastest, longest meteors): the mean of log v lies a little below the middle.
    d.mask = nullptr;
    log_v_sum = 0;
    for (int i = 0; i < 2000; ++i) {
        SyntheticMeteor m;
        ASSERT_TRUE(draw_synthetic_meteor(random, d, m));
        log_v_sum += std::log(m.velocity_deg_s);
    }
    const double middle = 0.5 * (std::log(2.5) + std::log(40.0 / 1.1));
    EXPECT_LT(log_v_sum / 2000, middle);
    EXPECT_GT(log_v_sum / 2000, middle - 0.25);

    std::vector<std::uint8_t> nothing(w * h, 0);
    d.mask = nothing.data();
    SyntheticMeteor m;
    EXPECT_FALSE(draw_synthetic_meteor(random, d, m));
}

TEST(SyntheticMeteor, LastsEveryFrameThatItsDurationTouches) {
    // A meteor of duration d at f frames per second is seen in ceil(d * f) frames: a duration
    // that ends inside a frame still lights that frame.
    for (const float rate_hz : {25.0f, 29.97f}) {
        MeteorDraw d;
        d.frame_rate_hz = rate_hz;
        d.minimum_frame_count = 4;
        SelfTestRandom random;
        seed_random(random, 5);
        int partial_last_frame = 0;
        for (int i = 0; i < 500; ++i) {
            SyntheticMeteor m;
            ASSERT_TRUE(draw_synthetic_meteor(random, d, m));
            const double exact = static_cast<double>(m.duration_s) * rate_hz;
            EXPECT_EQ(m.frames, static_cast<int>(std::ceil(static_cast<float>(exact))))
                << rate_hz << " Hz, " << m.duration_s << " s";
            EXPECT_GE(m.frames, exact - 1e-3) << rate_hz << " Hz, " << m.duration_s << " s";
            EXPECT_LT(m.frames, exact + 1.0) << rate_hz << " Hz, " << m.duration_s << " s";
            if (exact - std::floor(exact) > 0.01) ++partial_last_frame;
        }
        EXPECT_GT(partial_last_frame, 400) << rate_hz << " Hz";

        // The frame that the duration ends in gets its share of light, the next one none.
        SyntheticMeteor m;
        m.peak_mag = 3.0f;
        m.duration_s = 0.35f; // 8.75 frames at 25 Hz, 10.49 at 29.97 Hz
        m.frames = static_cast<int>(std::ceil(m.duration_s * rate_hz));
        m.x0_px = 100;
        m.y0_px = 100;
        m.x1_px = 160;
        m.y1_px = 130;
        std::vector<std::uint8_t> frame(w * h, 40), background(w * h, 40), levels(w * h, 0);
        std::vector<float> light(w * h, 0.0f);
        RenderTarget t{w, h, frame.data(), background.data(), levels.data(), light.data()};
        const PlatePhotometry p{-2.5f, 9.67f};
        EXPECT_GT(render_meteor_frame(m, m.frames - 1, rate_hz, p, t, random), 0.0f) << rate_hz;
        EXPECT_EQ(render_meteor_frame(m, m.frames, rate_hz, p, t, random), 0.0f) << rate_hz;
    }
}

TEST(SyntheticMeteor, LightCurveIsATriangleFromATenthThroughThePeak) {
    SyntheticMeteor m;
    m.peak_fraction = 0.4f;
    const struct {
        float u, fraction;
    } cases[] = {{0.0f, 0.1f}, {0.2f, 0.55f}, {0.4f, 1.0f}, {0.7f, 0.55f}, {1.0f, 0.1f}};
    for (const auto& c : cases) EXPECT_NEAR(light_fraction(m, c.u), c.fraction, 1e-5f) << c.u;
}

TEST(SyntheticMeteor, EachFrameGetsThePixelSumOfItsMagnitude) {
    PlatePhotometry p{-2.5f, 9.67f};
    EXPECT_NEAR(-2.5f * std::log10(pixel_sum_of_mag(p, 4.0f)) + 9.67f, 4.0f, 1e-4f);

    SyntheticMeteor m;
    m.peak_mag = 3.0f;
    m.duration_s = 0.4f;
    m.frames = 10;
    m.peak_fraction = 0.45f; // frame 4 (0.16..0.2 s) holds the peak's middle
    m.x0_px = 100;
    m.y0_px = 100;
    m.x1_px = 160;
    m.y1_px = 130;
    std::vector<std::uint8_t> frame(w * h, 40), background(w * h, 40), levels(w * h, 0);
    std::vector<float> light(w * h, 0.0f);
    RenderTarget t{w, h, frame.data(), background.data(), levels.data(), light.data()};
    SelfTestRandom random;
    seed_random(random, 5);
    for (int k = 0; k < m.frames; ++k) {
        std::fill(frame.begin(), frame.end(), 40);
        const float added = render_meteor_frame(m, k, 25.0f, p, t, random);
        const float u = (k + 0.5f) / 10.0f;
        const float expected =
            pixel_sum_of_mag(p, m.peak_mag - 2.5f * std::log10(light_fraction(m, u)));
        // Without noise (levels 0) only the rounding of each pixel remains.
        EXPECT_NEAR(added, expected, 0.05f * expected + 20.0f) << k;
        for (float v : light) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(render_meteor_frame(m, m.frames, 25.0f, p, t, random), 0.0f);

    // With the sky's noise the light gets the shot noise scaled from it: the sum varies.
    std::fill(levels.begin(), levels.end(), 12); // sigma 4 on a background of 40
    double sum = 0, square = 0;
    for (int i = 0; i < 200; ++i) {
        std::fill(frame.begin(), frame.end(), 40);
        const double a = render_meteor_frame(m, 4, 25.0f, p, t, random);
        sum += a;
        square += a * a;
    }
    const double mean = sum / 200, spread = std::sqrt(square / 200 - mean * mean);
    const double peak =
        pixel_sum_of_mag(p, m.peak_mag - 2.5f * std::log10(light_fraction(m, 0.45f)));
    EXPECT_NEAR(mean, peak, 0.05 * peak);
    // Variance 0.4 per grey level of light (16 / 40), plus the rounding of each pixel.
    EXPECT_GT(spread, 0.5 * std::sqrt(0.4 * peak));
    EXPECT_LT(spread, 3.0 * std::sqrt(0.4 * peak));
}

} // namespace
