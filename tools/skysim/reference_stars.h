// The reference stars of the simulated plate: stars measured on a noise-free snapshot of the
// start instant (light centroid and background-subtracted pixel sum at working size), and the
// reference star file the detection program reads.
#pragma once

#include "skysim/renderer.h"

#include <cstddef>

namespace skysim {

struct MeasuredStar {
    float mag = 0, bv = 0;
    double ra_hours = 0, dec_deg = 0; ///< catalog position
    double x_px = 0, y_px = 0;        ///< measured centroid, working pixels
    double x_true = 0, y_true = 0;    ///< projected position, working pixels
    int sum = 0;                      ///< pixel sum; 0 when the star is saturated
};

constexpr int kMaxMeasuredStars = 200;

/// Measures up to `max_count` isolated stars brighter than the limiting magnitude - 0.5 that lie
/// at least 4 pixels inside the picture and off the time stamp; returns the count.
int measure_reference_stars(const Renderer& renderer, const Scenario& sc, MeasuredStar* stars,
                            int max_count);

/// Writes the reference star file: the header keys in their order and one "RefStar" line per
/// star (sum "  ---" for a saturated star).
bool write_reference_file(const char* path, const Scenario& sc, const Renderer& renderer,
                          const MeasuredStar* stars, int count, char* error, size_t error_size);

} // namespace skysim
