#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - - -
//  horizontal_of_j2000
// - - - - - - - - - - - - - - - - - -
// Azimuth and elevation at a site and instant of a position given in the mean equator and
// equinox of J2000.0 (the star catalog's, and so the meteors' positions).
//
// Given:
//    ra_deg         double  right ascension, J2000.0, degrees
//    dec_deg        double  declination, J2000.0, degrees
//    jd_ut          double  Julian Date of the instant (UT)
//    latitude_deg   double  site latitude, degrees
//    longitude_deg  double  site longitude, degrees east positive
//
// Returned:
//    azimuth_deg    double  degrees in [0, 360), from north through east
//    elevation_deg  double  degrees, geometric (no refraction)
//
// Notes:
//  1) The position is carried to the mean equinox of date (precess_equatorial, IAU 1976) and
//     turned with the local mean sidereal time (sidereal_angle plus the longitude). Nutation
//     (at most 20 arcseconds), aberration and refraction are left out.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 21 (precession), chap. 12
//    (sidereal time), chap. 13, eqs. 13.5 and 13.6 (horizontal coordinates).
void horizontal_of_j2000(double ra_deg, double dec_deg, double jd_ut, double latitude_deg,
                         double longitude_deg, double& azimuth_deg, double& elevation_deg);

} // namespace astro
