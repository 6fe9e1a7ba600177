#pragma once

#include "common/astro/plate.h"
#include "common/astro/plate_quality.h"
#include "common/core/grey_view.h"

namespace astro {

// Clears the overlay and draws the right ascension and declination grid (spacing from the field
// of view) and a filled diamond at each reference star, sized 1..7 by its error relative to the
// mean leave-one-out error.
void draw_coordinate_grid(const Plate& plate, const PlateQuality& quality,
                          const core::GreyView& overlay);

} // namespace astro
