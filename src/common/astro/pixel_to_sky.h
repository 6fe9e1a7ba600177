#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/core/civil_time.h"

namespace astro {

// Sky position of an image pixel at the reference instant of the plate: the plate polynomial
// gives the tangent-plane coordinates, which are projected back onto the sphere (gnomonic
// projection). No time correction; the calibration tool maps with this.
// Returned: dec_deg (degrees) and ra_hours (hours in [0, 24)).
// Source: Green, Spherical Astronomy (1985), chap. 15 (standard coordinates).
void plate_to_sky(const Plate& plate, float x, float y, float& dec_deg, float& ra_hours);

// Sky position of an image pixel at `instant` (the frame's date and time on the observer's clock):
// plate_to_sky, then for the unguided and drifting modes the sky's rotation since the reference
// instant of `state` (and for drifting the drift of the mount in its drift frame). Stores the
// elapsed sidereal hours in the state. Guided mode applies no time correction.
// Returned: dec_deg (degrees) and ra_hours (hours in [0, 24)).
void pixel_to_sky(const Plate& plate, MappingState& state, const core::CivilTime& instant, float x,
                  float y, float& dec_deg, float& ra_hours);

} // namespace astro
