/*
 * Puts back the accumulator around stars and region members after the pixel pass, and counts the
 * remaining moving candidates as noise. It needs the candidate order left by the detection step:
 * region members first.
 */
#include "stelor/detect/detection_undo.h"

#include <cmath>

namespace stelor::detect {

void restore_block(const std::uint32_t* backup, std::uint32_t* accumulator, int width, int height,
                   float x, float y) {
    // At x = 10.4 the columns are 9, 10 and 11; at the image border the block shrinks.
    int y0 = static_cast<int>(std::floor(y - 1.0f));
    int y1 = static_cast<int>(std::floor(y + 2.0f));
    int x0 = static_cast<int>(std::floor(x - 1.0f));
    int x1 = static_cast<int>(std::floor(x + 2.0f));
    if (y0 < 0) y0 = 0;
    if (x0 < 0) x0 = 0;
    if (y1 > height) y1 = height;
    if (x1 > width) x1 = width;
    for (int r = y0; r < y1; ++r)
        for (int c = x0; c < x1; ++c) accumulator[r * width + c] = backup[r * width + c];
}

void undo_detections(const Candidate* candidates, int count, int moving, int rejected,
                     const std::uint32_t* backup, std::uint32_t* accumulator, int width, int height,
                     SensitivityCounts& sensitivity) {
    // With 5 moving and 2 rejected, entries 0 to 2 are restored and moving entries 3 and 4 count
    // as noise hits.
    const int members = moving - rejected;
    for (int i = 0; i < count; ++i) {
        const Candidate& c = candidates[i];
        if (i < members || c.moving == 0) {
            restore_block(backup, accumulator, width, height, c.x, c.y);
        } else if (c.pixel >= 0 && c.pixel < width * height) {
            count_noise_hit(sensitivity, c.pixel);
        }
    }
}

} // namespace stelor::detect
