// The brightness measurement of a star that the observer accepts: pixel sum above the local
// background and pixel count of its region.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/plate_circle.h"

#include <cstdint>

namespace kalibron::measure {

// The largest pixel sum that a reference star file may carry (the readers refuse more).
constexpr std::int32_t max_pixel_sum = 100000;
constexpr int measure_window_px = 21;

struct StarMeasurement {
    std::int32_t pixel_sum = 0;   // background-subtracted sum, at most max_pixel_sum
    std::int32_t pixel_count = 0; // pixels of the region
    bool saturated = false;       // the sum exceeded max_pixel_sum and was capped
};

// Measures the star at the integer pixel (x, y) of the raw image: b = ring_background (no mask),
// p = the pixel; no star (0, 0) when p < b + 4. Otherwise the 4-connected region of pixels of at
// least (p + b) / 2 around (x, y) inside the 21 x 21 window centred at (x, y), the centre moved
// to stay 10 pixels inside the image; the start pixel counts unconditionally. Sum of (value - b)
// and the number of region pixels.
StarMeasurement measure_star(const core::GreyView& raw, const PlateCircle& circle, int x, int y);

// The pixel sum as the reference star record keeps it: 0 (written "---", left out of the
// photometry) for a saturated star, else the measured sum.
inline std::int32_t recorded_pixel_sum(const StarMeasurement& m) {
    return m.saturated ? 0 : m.pixel_sum;
}

} // namespace kalibron::measure
