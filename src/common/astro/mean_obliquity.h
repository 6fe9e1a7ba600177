#pragma once

namespace astro {

// - - - - - - - - - - - - - - -
//  mean_obliquity
// - - - - - - - - - - - - - - -
// Mean obliquity of the ecliptic.
//
// Given:
//    t   double  Julian centuries since J2000.0
//
// Returned (function value):
//        double  mean obliquity, radians
//
// Notes:
//  1) Laskar's polynomial in U = T/100 (arcseconds), evaluated in Horner form; good to 0.01"
//     over 1000 years and to a few arcseconds over 10000 years on either side of J2000.0.
//
// Reference:
//    Laskar, J., Astron. Astrophys. 157, 68 (1986); Meeus, J., Astronomical Algorithms, 2nd ed.
//    (1998), chap. 22, eq. 22.3.
double mean_obliquity(double t);

} // namespace astro
