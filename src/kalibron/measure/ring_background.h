// The local background of a pixel, taken on a ring of radius 6 pixels around it.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/plate_circle.h"

namespace kalibron::measure {

constexpr int ring_points = 36;

// The ring offsets (dx_k, dy_k) = (floor(6 cos(10k deg)), floor(6 sin(10k deg))), k = 0..35,
// taken on the exact values of the cosine and sine (cos 270 deg counts as 0, not -1e-16).
struct RingOffsets {
    int dx[ring_points];
    int dy[ring_points];
};
const RingOffsets& ring_offsets();

// Background level at pixel (x, y): the ring points inside the image, strictly inside the plate
// circle and not masked (mask pixel 0; a view without pixels means no mask), a point equal to
// the previous ring point skipped ((0, 0) counts as the point before the first), sorted; the
// integer mean of the sorted values from floor(n/4) to floor(3n/4). With no usable point the
// pixel's own value. `mask` has the size of `image`.
int ring_background(const core::GreyView& image, const core::GreyView& mask,
                    const PlateCircle& circle, int x, int y);

} // namespace kalibron::measure
