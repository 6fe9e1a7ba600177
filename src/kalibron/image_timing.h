// The time relation between the images of a measurement: the sidereal time of an image's
// reference instant, its offset against the first image, the clock hours between them, and the
// field centre of a later image of an unguided or drifting camera.
#pragma once

#include "kalibron/tool_state.h"

namespace kalibron {

// Sidereal time of an instant at longitude 0: local_sidereal_time_0h of its date plus the clock
// time in hours times 1.0028 (hours, not reduced).
double image_sidereal_time_hours(const Instant& instant);

// Sidereal hours of `image` after `first`, reduced into [0, 24) whatever the dates.
double sidereal_offset_hours(const Instant& image, const Instant& first);

// Clock hours from `first` to `image` from the times of day only (the dates are not used), plus
// 24 when negative.
double elapsed_clock_hours(const Instant& image, const Instant& first);

// Right ascension of a later image's field centre: the first image's, plus the sidereal offset
// unless the camera drifts with the sky, minus 24 when it reaches 24.
double later_centre_ra_hours(double first_ra_hours, double offset_hours, bool drift);

} // namespace kalibron
