// The observer's place on the Earth's spheroid and the topocentric correction of the Moon.
#pragma once

namespace stelor::ephem {

struct ObserverTerms {
    double rho_cos_phi; // rho cos(phi'), Earth radii
    double rho_sin_phi; // rho sin(phi'), Earth radii
};

// Geocentric terms of an observer at latitude lat_rad and height_m metres above the spheroid
// (flattening 1/298.257, equatorial radius 6378140 m): u = atan(0.99664719 tan phi),
// rho sin phi' = 0.99664719 sin u + (h/6378140) sin phi, rho cos phi' = cos u + (h/6378140) cos
// phi. Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 11.
ObserverTerms observer_terms(double lat_rad, double height_m);

struct TopocentricPosition {
    double ra_rad; // [0, 2pi)
    double dec_rad;
    double size; // the given apparent size divided by the distance ratio
};

// Topocentric right ascension and declination of a body with sine of horizontal parallax
// sin_parallax, seen at local sidereal angle lst_rad, by the vector correction: H = theta - alpha;
// x = cos H cos delta - sin pi rho cos phi'; y = sin H cos delta; z = sin delta - sin pi rho sin
// phi'; alpha' = theta - atan2(y, x); delta' = asin(z / r); s' = s / r. Reference: Meeus,
// Astronomical Algorithms (2nd ed.), ch. 40.
TopocentricPosition topocentric(double sin_parallax, double lst_rad, const ObserverTerms& observer,
                                double ra_rad, double dec_rad, double size);

// Signed illuminated fraction of the Moon from its geocentric longitude and latitude (rad) and
// distance (km), the Sun's longitude (rad) and distance (au) and the nutation in longitude:
// positive while the Moon is east of the Sun (waxing), negative west of it (waning).
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 48 (48.2, 48.3, 48.1).
double moon_illumination(double moon_lon_rad, double moon_lat_rad, double moon_distance_km,
                         double sun_lon_rad, double sun_distance_au, double dpsi_rad);

} // namespace stelor::ephem
