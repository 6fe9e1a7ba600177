// Detection of star blobs in the star image: centroids in quarter pixels and weights (the sum of
// the pixel values above the noise level).
#pragma once

#include "common/core/grey_view.h"

namespace kalibron::measure {

constexpr int max_detected_stars = 999;
// A blob that reaches this squared distance from its first pixel (6 pixels) is not a star.
constexpr int max_blob_reach2_px2 = 36;

// The detected stars in increasing order of weight: the selection takes them from the end, the
// heaviest first. The count is -1 before the first detection.
struct DetectedStars {
    int count = -1;
    float x_px[max_detected_stars] = {};
    float y_px[max_detected_stars] = {};
    float weight[max_detected_stars] = {};
};

// Finds the stars of star_image (changed in place: the noise level is subtracted, values not
// above it become 0, and every blob pixel is cleared as it is taken). Blobs are 8-connected
// regions of non-zero pixels, filled from their first pixel in scan order with a stack of at most
// width * height entries (a pixel is cleared when it is pushed, so it is pushed only once). A
// blob reaching 6 or more pixels from its first pixel is dropped; of the others the 999 heaviest
// are kept. Each blob pixel is drawn black into `window` (same size; skipped without pixels).
// Returns the count (0..999), also stored in `stars`.
int detect_stars(const core::GreyView& star_image, int noise_level, const core::GreyView& window,
                 DetectedStars& stars);

// Takes the heaviest star left (the last entry) into (x, y); false when none is left.
bool take_next_star(DetectedStars& stars, float& x_px, float& y_px);

} // namespace kalibron::measure
