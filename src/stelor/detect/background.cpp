/*
 * Seeds the background from the first work image and raises masked pixels, those with mask 0, to
 * 255. Rows without an unmasked pixel are flagged with 1.
 */
#include "stelor/detect/background.h"

#include <cstring>

namespace stelor::detect {

void start_background(const std::uint8_t* work, const std::uint8_t* mask, bool use_mask, int width,
                      int height, std::uint8_t* background, std::uint8_t* skipped_rows) {
    std::memcpy(background, work, static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        skipped_rows[y] = 0;
        // The flag is cleared first because without a mask no row is skipped.
        if (!use_mask) continue;
        bool all_masked = true;
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            if (mask[i] == 0)
                background[i] = 255;
            else
                all_masked = false;
        }
        skipped_rows[y] = all_masked ? 1 : 0;
    }
}

} // namespace stelor::detect
