// The star work of every frame: one row of the star image is rebuilt from the mean background
// per frame, so that the star image always holds the last H rows, each at most H frames old.
#pragma once

#include <cstdint>
#include <memory>

#include "stelor/detect/point_brightness.h"
#include "stelor/detect/row_background.h"

namespace stelor::detect {

// The star buffers of the run (with equatorial coordinates).
struct StarImages {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[]> star;      // W * H: brightness above the local background
    std::unique_ptr<std::uint8_t[]> segmented; // W * H: 255 at unmasked star pixels (window A)
    std::unique_ptr<std::uint8_t[]> lm_plot;   // W * H: the star display of the minute (window G)
    std::unique_ptr<int[]> row_frames;         // H: frame counter at which each row was built
    std::unique_ptr<int[]> row_background;     // W / 2: background of the last even row
    std::unique_ptr<std::uint8_t[]> column_background; // W: the same for each column
    int next_row = 0;                                  // the row the next frame builds
    RingSortNetwork network;                           // for the background ring in use
};

// Allocates the buffers for a W x H frame, all cleared. False when memory is short.
bool allocate_star_images(StarImages& images, int width, int height);

// The start of recognition: every buffer cleared and the star row back to 0.
void reset_star_images(StarImages& images);

// Builds row r = next_row for frame counter `frame` and advances next_row to (r + 1) mod H:
// row_frames[r] = frame; row r of both star images is cleared; an even row takes the background
// of every second column, row_background[i] = point_background(mean_background, 2i, r,
// extrapolating), which the odd row after it reuses; then for every column x
// v = mean_background(x, r) - row_background[x / 2], and where v > noise_level the star image
// gets (mask byte AND v) and the segmented image the mask byte (noise_level 0..255). Returns r.
int build_star_row(StarImages& images, const std::uint8_t* mean_background,
                   const std::uint8_t* mask, const BackgroundRing& ring, int noise_level,
                   int frame);

} // namespace stelor::detect
