// The per-pixel arithmetic of the pixel pass, exactly as the noise estimate and the background
// need it: integer steps with arithmetic shifts on signed differences and modulo-256 sums.
#pragma once

#include <cstdint>

#include "stelor/detect/noise_tables.h"

namespace stelor::detect {

// Background step: b + (((c - b + 4) >> 3) AND m) modulo 256, the shift arithmetic on the
// signed difference. m is the input mask byte (255 takes part, 0 keeps the background), so the
// background follows the sky by an eighth of the difference, rounded.
inline std::uint8_t update_background(std::uint8_t b, std::uint8_t c, std::uint8_t m) {
    int step = (static_cast<int>(c) - static_cast<int>(b) + 4) >> 3;
    return static_cast<std::uint8_t>(b + (step & m));
}

// Accumulator step for a deviation d (1..255) above the background: a + ((square[d] - a + 16)
// >> 5), an exponential mean of squared deviations with weight 1/32, rounded.
inline std::uint16_t update_accumulator(std::uint16_t a, int d, const NoiseTables& tables) {
    int step = (static_cast<int>(tables.square[d]) - static_cast<int>(a) + 16) >> 5;
    return static_cast<std::uint16_t>(a + step);
}

// Signal-to-noise ratio of a deviation d at a pixel of noise level `level`: d / level from the
// division table (0 for level 0).
inline float pixel_ratio(int d, std::uint8_t level, const NoiseTables& tables) {
    return tables.division[level][d];
}

} // namespace stelor::detect
