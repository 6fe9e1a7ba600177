// The star threshold of a measurement without keys: the level at which the detection finds a
// workable number of stars.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/star_detection.h"

namespace kalibron::measure {

// Detections aimed at: at least the lower count, at most the upper one.
constexpr int auto_threshold_low_count = 40;
constexpr int auto_threshold_high_count = 200;

// Chooses the threshold from the star image (not changed; scratch is a work image of its size):
// from the start level down the ladder 8, 6, 5, 4, 3 while the detection finds fewer than the
// lower count, keeping the last level that finds at most the upper count; from the start level up
// the ladder 12, 15, 20, 25, 30 while it finds more than the upper count. Returns the level.
int choose_star_threshold(const core::GreyView& star_image, int start_level,
                          const core::GreyView& scratch, DetectedStars& work);

} // namespace kalibron::measure
