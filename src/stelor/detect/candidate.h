// A pixel that stands out of the noise: recorded by the pixel pass, then scored, grouped into
// regions and matched with tracks by the detection step.
#pragma once

#include <cstdint>

namespace stelor::detect {

// At most this many candidates are recorded per frame.
constexpr int max_candidates = 100;

// Ten fields of 32 bits. The pixel pass sets pixel, x and y; the detection step the rest.
struct Candidate {
    std::int32_t pixel = 0;   // index y * W + x of the pixel
    float x = 0.0f;           // column; after the region centroid, sub-pixel
    float y = 0.0f;           // row; after the region centroid, sub-pixel
    float score = 0.0f;       // elongation score: mean ratio along the best direction / T
    float direction = 0.0f;   // angle of the best direction, degrees
    std::int32_t label = 0;   // region number
    std::int32_t members = 0; // 1 when the score exceeds 1; for a region's head its member count
    std::int32_t moving = 0;  // 1 moving, 0 static
    float distance = 0.0f;    // tracking: distance to the nearest track (999 unassigned, 0 taken)
    std::int32_t track = 0;   // tracking: index of the nearest track
};

static_assert(sizeof(Candidate) == 40, "ten 32-bit fields");

} // namespace stelor::detect
