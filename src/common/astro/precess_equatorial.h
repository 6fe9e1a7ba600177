#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - -
//  precess_equatorial
// - - - - - - - - - - - - - - - - -
// Mean right ascension and declination referred to the mean equator and equinox of one epoch
// carried to those of another, by the IAU 1976 precession (the rigorous three-angle rotation).
//
// Given:
//    ra_rad     double  right ascension at the starting epoch, radians
//    dec_rad    double  declination at the starting epoch, radians
//    from_cent  double  starting epoch, Julian centuries of TT since J2000.0 (0 for J2000.0)
//    to_cent    double  final epoch, Julian centuries of TT since J2000.0
//
// Returned:
//    ra_out_rad   double  right ascension at the final epoch, radians in [0, 2pi)
//    dec_out_rad  double  declination at the final epoch, radians in [-pi/2, pi/2]
//
// Notes:
//  1) With T = from_cent and t = to_cent - from_cent, the angles in arcseconds are
//     zeta  = (2306.2181 + 1.39656 T - 0.000139 T^2) t + (0.30188 - 0.000344 T) t^2
//             + 0.017998 t^3,
//     z     = (2306.2181 + 1.39656 T - 0.000139 T^2) t + (1.09468 + 0.000066 T) t^2
//             + 0.018203 t^3,
//     theta = (2004.3109 - 0.85330 T - 0.000217 T^2) t - (0.42665 + 0.000217 T) t^2
//             - 0.041833 t^3,
//     and the position is rotated by -zeta about the pole, theta about the new y axis and -z
//     about the final pole. Carrying a position forward and back returns it to rounding.
//  2) Mean places only: no nutation, aberration or proper motion. The difference between TT
//     and UT (about a minute) moves a position by less than 0.001 arcseconds.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 21, eqs. 21.2 and 21.4
//    (Lieske et al. 1977, the IAU 1976 precession).
void precess_equatorial(double ra_rad, double dec_rad, double from_cent, double to_cent,
                        double& ra_out_rad, double& dec_out_rad);

} // namespace astro
