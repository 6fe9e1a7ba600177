#pragma once

#include "common/astro/plate.h"
#include "common/core/message_sink.h"

namespace astro {

// Values t1..tn (1-based, n = plate_term_count(order)) of the polynomial terms at the pixel
// offsets dx, dy from the reference pixel: dx, dy, 1, dx^2, dx dy, dy^2, dx^3, dx^2 dy, dx dy^2,
// dy^3.
void plate_terms(double dx, double dy, int order, double (&t)[max_plate_terms + 1]);

// Tangent-plane coordinates of a sky position for the plate's tangent point: xi' = (S.E1)/(S.C)
// and eta' = (S.E2)/(S.C) of the unit vector S (the standard coordinates with both signs
// reversed), formed in single precision. Returns false for a position 90 degrees or more from
// the tangent point.
bool tangent_coordinates(const Plate& plate, float ra_hours, float dec_deg, float& xi, float& eta);

// Fits the plate constants to the first star_count stars by least squares: the tangent point and
// reference pixel from the stars when the tangent point is not set (alpha0, delta0 = -1, 100),
// then the term_count coefficients for xi' and eta' from the normal equations. On a singular
// system reports gaussj_message through the sink and returns false; the coefficients are then
// unchanged.
// Source: gnomonic projection and plate constants, Green, Spherical Astronomy (1985), chap. 15;
// normal equations solved with Numerical Recipes gaussj.
bool fit_plate(Plate& plate, core::MessageSink& sink);

} // namespace astro
