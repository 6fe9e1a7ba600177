// The plate circle derived from the input mask.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/plate_circle.h"

namespace kalibron::measure {

// The circle through the two border points of the mask (masked pixels, value 0, with at least
// one of their four neighbours inside the image at 255) that lie farthest apart in city-block
// distance (the first such pair when a = 0, 1, ... is compared with the later points from the
// last one backwards): centre the integer mean of the pair, radius half their Euclidean
// distance. Without border points, or when no two of them are apart, the centre of the image
// (W/2, H/2 in integer division) and half its diagonal.
PlateCircle plate_circle_from_mask(const core::GreyView& mask);

} // namespace kalibron::measure
