// The per-pixel arithmetic of the pixel pass: the mean background in 1/256 grey level, the
// deviation of a pixel from it, the accumulator of squared deviations and the ratio, in integer
// steps with arithmetic shifts on signed differences.
#pragma once

#include <cstdint>

#include "stelor/detect/noise_tables.h"

namespace stelor::detect {

// Deviation of the working pixel from the fine background, 1/256 grey level, for the pixel in
// quarter grey levels (work_unit); the pixel is above its background when it is positive.
inline int fine_deviation(int quarters, std::uint16_t background) {
    return quarters * (background_unit / work_unit) - static_cast<int>(background);
}

// Background step in 1/256 grey level for the working pixel in quarter grey levels: B + ((D +
// 4) >> 3), D its fine deviation, where the mask byte m is not 0, else B. The background follows
// the sky by an eighth of the difference, as a whole-level background would, but without the
// dead band of +-4 grey levels that the rounding of a whole-level eighth step leaves (a
// background that never moves at sub-grey noise).
inline std::uint16_t update_background(std::uint16_t background, int quarters, std::uint8_t m) {
    const int step = (fine_deviation(quarters, background) + 4) >> 3;
    return static_cast<std::uint16_t>(background + (m != 0 ? step : 0));
}

// The whole-level background of a fine one, rounded (for the windows, the star work and the
// background image).
inline std::uint8_t background_byte(std::uint16_t background) {
    const int b = (background + background_unit / 2) / background_unit;
    return static_cast<std::uint8_t>(b > 255 ? 255 : b);
}

// Accumulator step for a deviation D > 0 (1/256 grey level): a + ((square[D >> 2] - a + 16) >>
// 5), an exponential mean of squared deviations (1/4096 grey level²) with weight 1/32, rounded.
inline std::uint32_t update_accumulator(std::uint32_t a, int deviation, const NoiseTables& tables) {
    const int step =
        (static_cast<int>(tables.square[deviation >> square_shift]) - static_cast<int>(a) + 16) >>
        5;
    return static_cast<std::uint32_t>(static_cast<int>(a) + step);
}

// Signal-to-noise ratio of a deviation D (1/256 grey level) at a pixel of noise level `level`
// (grey levels): D / 256 / level.
inline float pixel_ratio(int deviation, float level) {
    return static_cast<float>(deviation) * (1.0f / background_unit) / level;
}

} // namespace stelor::detect
