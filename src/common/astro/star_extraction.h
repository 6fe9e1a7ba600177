// Star extraction: the stars of a star image (non-zero pixels are star pixels, their values the
// brightness above the local background) found by a bounded flood fill, with their centroids,
// pixel sums and instrumental magnitudes.
#pragma once

#include "common/astro/photometry_fit.h"
#include "common/core/grey_view.h"

#include <cstdint>

namespace astro {

inline constexpr int kDetectedStarCapacity = 999;
inline constexpr int kFillStackCapacity = 1000;

struct DetectedStar {
    float x = 0;   // centroid column, pixels
    float y = 0;   // centroid row, pixels
    float mag = 0; // instrumental magnitude of the pixel sum
    std::int32_t sum = 0;
};

struct DetectedStarList {
    int count = 0;
    DetectedStar rows[kDetectedStarCapacity];
};

// Finds the stars of `image`, consuming it (every pixel taken into a blob is cleared). The image
// is scanned row by row; each non-zero pixel starts a blob that grows over its eight neighbours
// (up-left, up, up-right, left, right, down-left, down, down-right) through a stack of 1000
// entries that takes every pixel of the blob once: a neighbour met when 1000 pixels have been
// taken stays in the image and starts a blob of its own later, so a large blob is split. A blob
// gives the brightness weighted centroid, its pixel sum and the magnitude A log10(sum) + B. It is
// kept while fewer than 999 are kept, when its magnitude is above -1, its centroid lies more than
// one pixel inside every edge (1 < x < W - 1, 1 < y < H - 1) and sqrt(pixel count) <
// max_star_diameter_px + 1.
void extract_stars(const core::GreyView& image, const PhotometricCoefficients& photometry,
                   float max_star_diameter_px, DetectedStarList& stars);

} // namespace astro
