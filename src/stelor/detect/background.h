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

// Frames a run with an old flat field lets the mean background settle before it detects. The
// background starts as a copy of one frame and so carries that frame's whole noise into the
// differences of the next ones (twice the variance of the frames); each frame's step of one eighth
// keeps 49/64 of that excess variance, so after 16 frames about 1 % of it is left. The stored
// noise map belongs to the settled background: against the first frames alone it finds the
// picture lit (a false flash and a too low start threshold).
inline constexpr int settled_background_frames = 16;

} // namespace stelor::detect
