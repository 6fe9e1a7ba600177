#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - - - - -
//  ecliptic_to_equatorial
// - - - - - - - - - - - - - - - - - - - -
// Ecliptic longitude and latitude to right ascension and declination.
//
// Given:
//    lambda_rad   double  ecliptic longitude, radians
//    beta_rad     double  ecliptic latitude, radians
//    epsilon_rad  double  obliquity of the ecliptic, radians
//
// Returned:
//    dec_rad      double  declination, radians
//    ra_rad       double  right ascension, radians in [0, 2pi)
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 13, eqs. 13.3 and 13.4.
void ecliptic_to_equatorial(double lambda_rad, double beta_rad, double epsilon_rad, double& dec_rad,
                            double& ra_rad);

} // namespace astro
