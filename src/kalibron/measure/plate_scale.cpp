/*
 * Gets a plate's local scale by finite difference, mapping two points one pixel apart in x to the
 * sky.
 */
#include "kalibron/measure/plate_scale.h"

#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"

namespace kalibron::measure {

double plate_scale(const astro::Plate& plate, const PlateCircle& c) {
    float d0 = 0, r0 = 0, d1 = 0, r1 = 0;
    astro::plate_to_sky(plate, c.x_px, c.y_px, d0, r0);
    astro::plate_to_sky(plate, c.x_px + 1.0f, c.y_px, d1, r1);
    // The 1 px step makes this angle already per pixel; r goes before d here, the reverse of
    // plate_to_sky.
    return astro::position_error_arcmin(r0, d0, r1, d1);
}

} // namespace kalibron::measure
