// The sensitivity image: how often each pixel was a single-pixel noise hit, scaled to 0..255.
#pragma once

#include <cstdint>

#include "stelor/detect/raw_window_band.h"

namespace stelor::detect {

struct SensitivityCounts {
    std::uint32_t* counts = nullptr; // W * H counters
    std::uint32_t maximum = 1;       // the largest count, at least 1
};

// Counts one noise hit at a pixel and raises the maximum if needed.
void count_noise_hit(SensitivityCounts& sensitivity, std::int32_t pixel);

// Rows refreshed for learning counter c: from 2 ((c - 1) mod h) up to 2 (c mod h), h = height /
// 2; an end below the start means up to height.
RowRange sensitivity_rows(int learning_counter, int height);

// Refreshes the rows: byte = count * 255 / maximum count (integer).
void refresh_sensitivity(const SensitivityCounts& sensitivity, int width, int height, RowRange rows,
                         std::uint8_t* image);

} // namespace stelor::detect
