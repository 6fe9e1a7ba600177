// Reduction of a grabbed frame to the internal resolution.
#pragma once

#include <cstdint>

namespace stelor::detect {

// With scale 1 the grabbed frame is the working frame and is returned as it is. With scale 2 the
// working pixel (x, y) of the width x height working frame becomes (a + b + c + d) >> 2 of the
// grabbed frame (2*width wide): a, b at columns 2x, 2x+1 of grabbed row 2y and c, d at the same
// columns of grabbed row 2y+2. The last working row names grabbed row 2*height, one past the
// frame; the last grabbed row stands in for it. Returns the working frame.
const std::uint8_t* reduce_frame(const std::uint8_t* grabbed, int scale, int width, int height,
                                 std::uint8_t* work);

// The working frame of a frame grabbed at scale 2 in quarter grey levels: a + b + c + d of the
// same four pixels, without the shift that rounds reduce_frame's mean down to a whole level.
void reduce_frame_quarters(const std::uint8_t* grabbed, int width, int height,
                           std::uint16_t* quarters);

// Working row y (width pixels) of a frame grabbed at scale 2, as reduce_frame makes it, into out.
void reduce_row(const std::uint8_t* grabbed, int width, int height, int y, std::uint8_t* out);

} // namespace stelor::detect
