// The extrapolating background of every second column of one image row, as the star row needs
// it: point_background at (2i, row) for i = 0 .. W/2 - 1, with the same result bit for bit, but
// the columns whose ring lies wholly inside the image are done together by a sorting network
// over the ring's samples (each comparator a min/max over a block of columns), which the
// compiler turns into vector instructions. The plain point_background stays the reference.
#pragma once

#include <cstdint>

#include "stelor/detect/point_brightness.h"

namespace stelor::detect {

// Which of the two fixed networks (Batcher's merge exchange for 32 or 64 values, unrolled in the
// code) sorts the ring's samples (at most 36), the places after them padded.
struct RingSortNetwork {
    int size = 0;    // 32 or 64 (0: not chosen)
    int samples = 0; // the ring's sample count n
};

// Chooses the network for the ring's sample count.
// Reference: Knuth, The Art of Computer Programming, vol. 3, 5.3.4 (Batcher's merge exchange).
RingSortNetwork make_ring_sort_network(const BackgroundRing& ring);

// out[i] = point_background(frame, width, height, ring, 2i, row, true), i = 0 .. width/2 - 1.
void row_background(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                    const RingSortNetwork& network, int row, int* out);

} // namespace stelor::detect
