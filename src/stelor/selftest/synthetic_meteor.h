// The synthetic meteors of the self test: where, how bright, how fast and how long each one is,
// drawn from the distribution described in docs/self-test.md.
#pragma once

#include <cstdint>

#include "stelor/selftest/self_test_random.h"

namespace stelor::selftest {

// What the distribution is drawn around, and the frame it must fit into.
struct MeteorDraw {
    int width = 384; // working frame, pixels
    int height = 288;
    const std::uint8_t* mask = nullptr;   // W x H, 255 where the sky is seen; null: all of it
    float limiting_mag = 6.0f;            // from the stars (or the plate's nominal one)
    float field_height_deg = 30.0f;       // FrameSize
    float minimum_velocity_deg_s = 1.0f;  // MinimumMeteorVelocity
    float maximum_velocity_deg_s = 40.0f; // MaximumMeteorVelocity
    float frame_rate_hz = 25.0f;
    int minimum_frame_count = 3; // MinimumFrameCount
};

// The magnitude range around the limiting magnitude: LM - 4 to LM + 0.5.
constexpr float brightest_below_lm_mag = 4.0f;
constexpr float faintest_above_lm_mag = 0.5f;
// Durations (seconds) and the distance kept from the picture's edge (pixels).
constexpr float shortest_duration_s = 0.3f;
constexpr float longest_duration_s = 1.0f;
constexpr float edge_margin_px = 4.0f;
// The angular velocities: log-uniform inside the accepted range, at most this fast.
constexpr float fastest_velocity_deg_s = 40.0f;
// Draws that may fail to fit into the mask before the slot is given up.
constexpr int placement_attempts = 30;

struct SyntheticMeteor {
    float peak_mag = 0.0f;            // a star of this magnitude gives the light of the peak frame
    float velocity_deg_s = 0.0f;      // angular velocity
    float direction_deg = 0.0f;       // 0 along +x, 90 along +y (down)
    float duration_s = 0.0f;          // from the first light to the last
    float peak_fraction = 0.5f;       // where the triangle light curve peaks, 0..1 of the duration
    float x0_px = 0.0f, y0_px = 0.0f; // first light, working pixels
    float x1_px = 0.0f, y1_px = 0.0f; // last light
    int frames = 0;                   // frames it lasts
};

// Draws one meteor: magnitude uniform in [LM - 4, LM + 0.5], angular velocity log-uniform in
// [max(MinimumMeteorVelocity, 1) * 1.25, min(MaximumMeteorVelocity, 40) / 1.1], direction
// uniform, duration uniform in [0.3, 1.0] s (at least MinimumFrameCount + 1 frames), the light
// curve a triangle from 10 % through its peak (at 30..70 % of the duration) back to 10 %, the
// middle uniform over the picture; the whole path at least 4 pixels inside the picture and on
// sky the mask lets through. False when no draw fitted in 30 attempts.
bool draw_synthetic_meteor(SelfTestRandom& random, const MeteorDraw& draw, SyntheticMeteor& out);

// The triangle light curve: the fraction of the peak light at u (0..1 of the duration).
float light_fraction(const SyntheticMeteor& m, float u);

} // namespace stelor::selftest
