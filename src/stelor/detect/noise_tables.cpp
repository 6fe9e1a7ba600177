/*
 * Builds the table of squares and converts accumulator values to noise levels, as a float with the
 * caller's floor or as a byte.
 */
#include "stelor/detect/noise_tables.h"

#include <cmath>

#include "common/image/flat_field.h"

namespace stelor::detect {

void fill_tables(NoiseTables& tables) {
    for (int k = 0; k < square_entries; ++k) {
        // The largest k is 255 * 64 = 16320, whose square 266342400 fits 32 bits.
        const std::uint32_t sq = static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k);
        tables.square[k] = sq < 1 ? 1 : sq;
    }
}

namespace {

float unclamped_level(std::uint32_t a) {
    // The root is in 1/64 grey: a = 4096 has root 64, which gives 3 * 64 / 64 = 3 grey levels.
    return 3.0f * std::sqrt(static_cast<float>(a)) /
           static_cast<float>(background_unit >> square_shift);
}

} // namespace

float noise_level_grey(std::uint32_t a, float floor_level) {
    if (a == image::masked_accumulator) return 1.0f;
    const float level = unclamped_level(a);
    return level < floor_level ? floor_level : level;
}

std::uint8_t noise_level_byte(std::uint32_t a) {
    if (a == image::masked_accumulator) return 1;
    float level = unclamped_level(a);
    if (level < 1.0f) level = 1.0f;
    if (level > 255.0f) level = 255.0f;
    return static_cast<std::uint8_t>(level);
}

} // namespace stelor::detect
