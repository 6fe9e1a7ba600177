/*
 * Precomputes the tables that the pixel pass works with.
 */
#include "stelor/detect/noise_tables.h"

#include <cmath>

namespace stelor::detect {

void fill_tables(NoiseTables& tables) {
    for (int d = 0; d < 256; ++d) {
        int sq = d * d;
        // Even 255 * 255 = 65025 fits the 16-bit entry.
        tables.square[d] = static_cast<std::uint16_t>(sq < 1 ? 1 : sq);
    }
    for (int v = 0; v < 65535; ++v) {
        float level = 3.0f * std::sqrt(static_cast<float>(v));
        if (level < 1.0f) level = 1.0f;
        // Entries from v = 7225 up to 65534 are 255, as 3 * 85 = 255.
        if (level > 255.0f) level = 255.0f;
        tables.level[v] = static_cast<std::uint8_t>(level);
    }
    tables.level[65535] = 1;
    // Row 0 is set apart to avoid a division by zero.
    for (int i = 0; i < 256; ++i) tables.division[0][i] = 0.0f;
    for (int j = 1; j < 256; ++j)
        for (int i = 0; i < 256; ++i)
            tables.division[j][i] = static_cast<float>(i) / static_cast<float>(j);
}

} // namespace stelor::detect
