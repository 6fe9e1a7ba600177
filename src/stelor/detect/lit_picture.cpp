/*
 * Divides the ratio image into square cells, counts the pixels above the threshold in each and
 * tests the share of lit cells.
 */
#include "stelor/detect/lit_picture.h"

#include <algorithm>
#include <cstddef>

namespace stelor::detect {

bool picture_lit(const float* snr, int width, int height, float candidate_threshold) {
    if (snr == nullptr || width <= 0 || height <= 0) return false;
    // Rounded up so that a partial cell at the edge counts: width 650 gives 41 columns, the last
    // 10 pixels wide.
    const int columns = (width + lit_cell_size - 1) / lit_cell_size;
    const int rows = (height + lit_cell_size - 1) / lit_cell_size;
    int lit = 0;
    for (int cy = 0; cy < rows; ++cy) {
        const int y0 = cy * lit_cell_size, y1 = std::min(height, y0 + lit_cell_size);
        for (int cx = 0; cx < columns; ++cx) {
            const int x0 = cx * lit_cell_size, x1 = std::min(width, x0 + lit_cell_size);
            int above = 0;
            for (int y = y0; y < y1; ++y) {
                const float* row = snr + static_cast<std::size_t>(y) * width;
                for (int x = x0; x < x1; ++x) above += row[x] > candidate_threshold ? 1 : 0;
            }
            // Measured against the real cell area: a 10 x 16 edge cell needs 5 pixels.
            if (32 * above >= (y1 - y0) * (x1 - x0)) ++lit;
        }
    }
    return 4 * lit >= rows * columns;
}

} // namespace stelor::detect
