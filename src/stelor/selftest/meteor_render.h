// Rendering a synthetic meteor into a working frame: the trail of one frame's exposure as a row
// of Gaussian star images whose light adds up to the pixel sum the plate's photometry gives for
// the frame's magnitude, with the shot noise of that light scaled from the frame's own noise.
#pragma once

#include <cstdint>

#include "stelor/selftest/self_test_random.h"
#include "stelor/selftest/synthetic_meteor.h"

namespace stelor::selftest {

// Width of the rendered star image (working pixels, Gaussian sigma).
constexpr float psf_sigma_px = 0.8f;

// The plate's photometric equation mag = A log10(sum) + B.
struct PlatePhotometry {
    float slope = -2.5f;      // A
    float zero_point = 15.0f; // B
};

// The background-subtracted pixel sum of a star of magnitude mag: 10^((mag - B) / A).
float pixel_sum_of_mag(const PlatePhotometry& photometry, float mag);

// The frame the meteor goes into. `frame` holds a copy of the working frame on entry; `light` is
// a W x H scratch image that is 0 on entry and left 0.
struct RenderTarget {
    int width = 0;
    int height = 0;
    std::uint8_t* frame = nullptr;
    const std::uint8_t* background = nullptr;   // the mean background (grey levels)
    const std::uint8_t* noise_levels = nullptr; // the flat field: about 3 sigma of the sky noise
    float* light = nullptr;
};

// Adds frame k (0-based) of the meteor: the exposure from k / rate to (k + 1) / rate, the trail
// sampled every half pixel, the light of the light curve at the middle of the exposure. Each lit
// pixel gets Gaussian noise of variance g * light with g = sigma^2 / background (sigma = noise
// level / 3, g at most 1), is rounded and clipped at 255. Returns the pixel sum added.
float render_meteor_frame(const SyntheticMeteor& meteor, int k, float frame_rate_hz,
                          const PlatePhotometry& photometry, RenderTarget& target,
                          SelfTestRandom& random);

} // namespace stelor::selftest
