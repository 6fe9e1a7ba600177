// The lookup tables of the noise estimate: squares, noise levels and ratios, so that the pixel
// pass needs no multiplication of large values, no square root and no division.
#pragma once

#include <cstdint>

namespace stelor::detect {

struct NoiseTables {
    std::uint16_t square[256]; // entry d = max(1, d * d)
    std::uint8_t level[65536]; // entry v = 3 * sqrt(v) clamped to 1..255; 65535 -> 1
    float division[256][256];  // [j][i] = i / j for j >= 1; row 0 all 0
};

// Fills the three tables (called at the start of recognition). The levels are clamped as floats
// and then truncated; the ratios are float quotients.
void fill_tables(NoiseTables& tables);

} // namespace stelor::detect
