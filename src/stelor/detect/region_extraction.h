// Elongation test and regions of interest: a moving candidate counts only when it lies on a short
// bright line (the mean ratio along its best direction exceeds T); neighbouring flagged
// candidates (at most 3 pixels apart) form a region, whose best moving member becomes its head
// at the front of the list and gets the region's sub-pixel centre.
#pragma once

#include <cstdint>

#include "stelor/detect/candidate.h"

namespace stelor::detect {

struct RegionInput {
    const float* snr = nullptr; // the ratio image, W x H
    int width = 0;
    int height = 0;
    float threshold = 0.0f; // T
    int elongation = 0;     // MeteorElongation 0..2: 1 or 2 pixels to each side of the candidate
};

struct RegionResult {
    int regions = 0;                    // r: the heads are candidates 0..r-1, label = position
    float moving_peak = 0.0f;           // largest score of a moving candidate times T
    std::int32_t moving_peak_pixel = 0; // its pixel
    int rejected = 0;                   // moving candidates that failed the elongation test
};

// Scores one candidate: with elongation 0 its ratio / T (direction 0); otherwise for each of the
// eight directions the mean ratio over steps 2 - e .. 2 + e of its line (pixels inside the image
// only) divided by T, the first best direction giving score and angle. A candidate outside the
// image scores 0.
void score_candidate(Candidate& c, const RegionInput& input);

// Loop step 12, second part (extract_regions), on the moving + static candidates of split_static
// (moving first): scores and flags them (score > 1), joins flagged candidates at most 3 pixels
// apart into regions, drops regions without a moving member, puts each region's head at the
// position of its label with its member count, orders the rest moving first, and moves each head
// to its region's centre.
RegionResult extract_regions(Candidate* candidates, int moving, int static_count,
                             const RegionInput& input);

} // namespace stelor::detect
