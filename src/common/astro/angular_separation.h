#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - - - -
//  angular_separation
// - - - - - - - - - - - - - - - - - - -
// Angle between two directions given by the sines and cosines of their right ascensions and
// declinations.
//
// Given:
//    cos_ra1, sin_ra1, sin_dec1, cos_dec1   float  first direction
//    cos_ra2, sin_ra2, sin_dec2, cos_dec2   float  second direction (this argument order is
//                                                  fixed)
//
// Returned (function value):
//                                           float  separation, radians in [0, pi]
//
// Notes:
//  1) The cosine of the separation is formed in single precision; a cosine at or above 1 gives
//     exactly 0 and one at or below -1 gives pi (3.1415927f). Near 0 the acos of a
//     single-precision cosine resolves no better than about 3.5e-4 rad.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 17, eq. 17.1.
float angular_separation(float cos_ra1, float sin_ra1, float sin_dec1, float cos_dec1,
                         float cos_ra2, float sin_ra2, float sin_dec2, float cos_dec2);

} // namespace astro
