// The scale of a fitted plate and the field's height it gives.
#pragma once

#include "common/astro/plate.h"
#include "kalibron/measure/plate_circle.h"

namespace kalibron::measure {

// Scale of the fitted plate at the plate circle's centre, arcminutes per pixel: the angle
// between the sky directions of the centre and the pixel beside it.
double plate_scale(const astro::Plate& plate, const PlateCircle& c);

} // namespace kalibron::measure
