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
// plate_to_sky, then for the unguided and drifting modes the sky's turn since the reference
// instant of `state` about the mean pole of the frame's date (sky_turn_matrix: precessed to the
// date, turned by the elapsed sidereal time, precessed back; for drifting the mount's drift in
// its drift frame, whose angles are taken in the frame of date, comes before the turn). Stores
// the elapsed sidereal hours in the state. Guided mode applies no time correction: the mount
// turns with the sky about the pole of date.
// Returned: dec_deg (degrees) and ra_hours (hours in [0, 24)), J2000.0 like the plate.
void pixel_to_sky(const Plate& plate, MappingState& state, const core::CivilTime& instant, float x,
                  float y, float& dec_deg, float& ra_hours);

} // namespace astro
