#pragma once

#include "common/astro/mapping_state.h"
#include "common/core/civil_time.h"

namespace astro {

// Julian centuries since J2000.0 (JD 2451545.0) of a date and time, the date that
// sky_turn_matrix takes (UT for TT: a minute moves the pole by 0.00004").
double centuries_since_j2000(const core::CivilTime& instant);

// - - - - - - - - - - - - - - - -
//  sky_turn_matrix
// - - - - - - - - - - - - - - - -
// The turn of the sky seen by a camera fixed to the ground, as a rotation of J2000.0 unit
// vectors: carried to the mean equator and equinox of date (IAU 1976 precession), turned by the
// elapsed sidereal time about the mean pole of date (right ascension growing), carried back.
//
// Given:
//    t_cent                  double  the date, Julian centuries since J2000.0
//    elapsed_sidereal_hours  double  sidereal hours since the reference instant
//
// Returned:
//    matrix  double[3][3]  P^T R_z(-elapsed) P with P = precession_matrix(0, t_cent)
//
// Notes:
//  1) The turn is the Earth's rotation angle (its rate is the sidereal year's): about the pole
//     of date the precession of the equinox drops out, so the same date serves both ways. What
//     is left is the move of the pole between the plate's date and the frame's, 20" a year.
//  2) Nutation and aberration (about 16" together, changing by under 1" in a night) are left
//     in the plate.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 21; Kaplan, G. H., The IAU
//    Resolutions on Astronomical Reference Systems, USNO Circular 179 (2005), chap. 6.
void sky_turn_matrix(double t_cent, double elapsed_sidereal_hours, double matrix[3][3]);

// - - - - - - - - - - - - - - - -
//  turn_sky
// - - - - - - - - - - - - - - - -
// A J2000.0 position (ra_hours in [0, 24), dec_deg) turned with sky_turn_matrix; the matrix is
// kept in `cache` while the date and the elapsed time stay the same.
// Returned: ra_out_hours in [0, 24), dec_out_deg.
void turn_sky(SkyTurnCache& cache, double t_cent, double elapsed_sidereal_hours, double ra_hours,
              double dec_deg, double& ra_out_hours, double& dec_out_deg);

} // namespace astro
