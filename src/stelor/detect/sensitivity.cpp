/*
 * Counts noise hits per pixel and scales the counts into a byte image, a few rows per learning
 * step, relative to the largest count so far.
 */
#include "stelor/detect/sensitivity.h"

namespace stelor::detect {

void count_noise_hit(SensitivityCounts& sensitivity, std::int32_t pixel) {
    const std::uint32_t n = ++sensitivity.counts[pixel];
    if (n > sensitivity.maximum) sensitivity.maximum = n;
}

RowRange sensitivity_rows(int learning_counter, int height) {
    const int h = height / 2;
    if (h <= 0 || learning_counter < 1) return {0, 0};
    RowRange rows{2 * ((learning_counter - 1) % h), 2 * (learning_counter % h)};
    // At the wrap the end falls to 0: height 10 and counter 5 give 8 and 0, so the range becomes 8
    // to 10.
    if (rows.end < rows.first) rows.end = height;
    return rows;
}

void refresh_sensitivity(const SensitivityCounts& sensitivity, int width, int height, RowRange rows,
                         std::uint8_t* image) {
    const std::uint64_t maximum = sensitivity.maximum > 0 ? sensitivity.maximum : 1;
    for (int y = rows.first; y < rows.end && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            // The 64-bit product keeps counts above 16843009 from overflowing when multiplied by
            // 255.
            image[i] =
                static_cast<std::uint8_t>(std::uint64_t{sensitivity.counts[i]} * 255 / maximum);
        }
    }
}

} // namespace stelor::detect
