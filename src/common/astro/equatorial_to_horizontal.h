#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - - - - - -
//  equatorial_to_horizontal
// - - - - - - - - - - - - - - - - - - - - -
// Right ascension and declination to azimuth and altitude, in the units of the astrometric
// routines.
//
// Given:
//    ra_hours      float  right ascension, hours
//    dec_deg       float  declination, degrees
//    lst_hours     float  local sidereal time, hours
//    latitude_deg  float  site latitude, degrees
//
// Returned:
//    az_deg        float  azimuth, degrees in [0, 360), from north through east
//    alt_deg       float  altitude, degrees
//
// Notes:
//  1) No refraction is applied. At the zenith and the poles the azimuth is undefined; the
//     value returned there is that of atan2 at its singular point.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 13, eqs. 13.5 and 13.6.
void equatorial_to_horizontal(float ra_hours, float dec_deg, float lst_hours, float latitude_deg,
                              float& az_deg, float& alt_deg);

// - - - - - - - - - - - - - - - - - - - - - - -
//  equatorial_to_horizontal_rad
// - - - - - - - - - - - - - - - - - - - - - - -
// Right ascension and declination to altitude and azimuth, in the units of the ephemeris
// routines.
//
// Given:
//    ra_rad        double  right ascension, radians
//    dec_rad       double  declination, radians
//    lst_rad       double  local sidereal time as an angle, radians
//    latitude_rad  double  site latitude, radians
//
// Returned:
//    alt_rad       double  altitude, radians
//    az_rad        double  azimuth, radians in [0, 2pi), from south through west
//
// Notes:
//  1) No refraction is applied.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 13, eqs. 13.5 and 13.6.
void equatorial_to_horizontal_rad(double ra_rad, double dec_rad, double lst_rad,
                                  double latitude_rad, double& alt_rad, double& az_rad);

} // namespace astro
