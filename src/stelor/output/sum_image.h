// The sum image of a meteor: the pixel-wise maximum of its frames, and the working-size copy shown
// in the screen's meteor image windows with the track marked.
#pragma once

#include <cstdint>

#include "common/core/grey_view.h"

namespace stelor::output {

// Sets every pixel of `sum` to the largest value of that pixel over `frame_count` frames (each
// sum.width x sum.height bytes, rows top first). Nothing for no frames.
void max_of_frames(const core::GreyView& sum, const std::uint8_t* const* frames, int frame_count);

// Fills `copy` (working size) from `sum` (scale times the working size): the pixel itself at scale
// 1, the top-left pixel of each 2 x 2 block at scale 2.
void reduce_to_working_size(const core::GreyView& sum, int scale, const core::GreyView& copy);

// Draws the track from (x1, y1) to (x2, y2) and a cross of two 5-pixel diagonals at each end
// point in grey 0.
void draw_track_marks(const core::GreyView& image, int x1, int y1, int x2, int y2);

} // namespace stelor::output
