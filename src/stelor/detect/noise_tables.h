// The fixed-point units of the noise estimate and the table of squares, so that the pixel pass
// follows noise well below one grey level without truncating it to 0 or 1.
#pragma once

#include <cstdint>

namespace stelor::detect {

// The mean background is kept in 1/256 grey level: 255 * 256 fits 16 bits.
constexpr int background_unit = 256;
// Deviations enter the squares in 1/64 grey level, so a square counts in 1/4096 grey level²
// (the accumulator's rounding then moves a noise of 0.5 grey to within 2 % of its square).
constexpr int square_shift = 2;
constexpr int square_unit = (background_unit >> square_shift) * (background_unit >> square_shift);
constexpr int square_entries = 255 * (background_unit >> square_shift) + 1;

// The working frame enters the noise estimate in quarter grey levels: the sum of the four grabbed
// pixels of a grab-scale-2 frame, four times the pixel at scale 1.
constexpr int work_unit = 4;

// The lowest noise level (three standard deviations, grey levels) a working pixel can have: a
// grabbed pixel is a whole grey level, and rounding to a whole level alone leaves 1/sqrt(12)
// grey of noise (a uniform error of +-0.5); the mean of the 2 x 2 grabbed pixels of scale 2 has
// half of it. A pixel of a perfectly still sky therefore never looks more significant than its
// rounding. Source: the variance of a uniform distribution of width 1 is 1/12.
constexpr float quantisation_floor_level = 0.8660254f; // 3 / sqrt(12), scale 1

// The floor at grab scale S (1 or 2): quantisation_floor_level / S.
inline float quantisation_floor(int scale) {
    return scale == 2 ? quantisation_floor_level / 2.0f : quantisation_floor_level;
}

struct NoiseTables {
    std::uint32_t square[square_entries]; // entry k (k/64 grey) = max(1, k * k), 1/4096 grey²
};

// Fills the table of squares (called at the start of recognition).
void fill_tables(NoiseTables& tables);

// Noise level of an accumulator value a (mean of squared deviations, 1/4096 grey level²): three
// standard deviations in grey levels, 3 sqrt(a / 4096), at least floor_level (grey levels); 1 for
// a masked pixel (image::masked_accumulator).
float noise_level_grey(std::uint32_t a, float floor_level);

// The flat-field byte of an accumulator value: 3 sqrt(a / 4096) clamped to 1..255 and truncated
// (the noise level map the flat-field files hold); 1 for a masked pixel.
std::uint8_t noise_level_byte(std::uint32_t a);

} // namespace stelor::detect
