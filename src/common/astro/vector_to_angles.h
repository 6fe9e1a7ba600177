#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - -
//  vector_to_angles
// - - - - - - - - - - - - - - - - -
// Unit vector to declination and right ascension.
//
// Given:
//    x, y, z   float  unit vector; x toward ra = 0, dec = 0, z toward the north pole
//
// Returned:
//    dec_rad   float  declination, radians in [-pi/2, pi/2]
//    ra_rad    float  right ascension, radians in [0, 2pi)
//
// Notes:
//  1) |z| >= 1 gives the pole (+pi/2 only when z is exactly 1) with right ascension 0.
//  2) For x = 0 the right ascension is +pi/2 or -pi/2 + 2pi by the sign of y; for x < 0 it is
//     atan(y/x) + pi.
//
// Reference:
//    Green, R. M., Spherical Astronomy (1985), sec. 2.2 (direction cosines).
void vector_to_angles(float x, float y, float z, float& dec_rad, float& ra_rad);

} // namespace astro
