// The initial mean background and the rows that the pixel pass skips.
#pragma once

#include <cstdint>

namespace stelor::detect {

// The mean background becomes a copy of the working frame. With use_mask every masked pixel's
// background is 255 (it can never be brighter than its background) and a row whose pixels are all
// masked is marked skipped; without a mask no row is skipped. Called once at start-up, after the
// first frame is reduced.
void start_background(const std::uint8_t* work, const std::uint8_t* mask, bool use_mask, int width,
                      int height, std::uint8_t* background, std::uint8_t* skipped_rows);

} // namespace stelor::detect
