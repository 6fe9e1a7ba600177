#pragma once

#include "common/astro/mapping_state.h"

namespace astro {

// Rotates a sky position into the drift frame (forward) or back (inverse). The drift frame is
// reached by a rotation about the pole axis by a, then about the new y axis by b.
//
// Given:  cache (sines and cosines of a and b, refreshed here when a or b changed or on first
//         use), a_deg (0..360), b_deg (-90..90), ra_hours, dec_deg, inverse.
// Returned: dec_out_deg, ra_out_hours (hours in [0, 24)).
// Source: rotation matrices about the coordinate axes, Green, Spherical Astronomy (1985),
// sec. 2.4.
void drift_rotate(DriftCache& cache, float a_deg, float b_deg, float ra_hours, float dec_deg,
                  bool inverse, float& dec_out_deg, float& ra_out_hours);

} // namespace astro
