// Times of rising, transit and setting of a body on one day.
#pragma once

namespace stelor::ephem {

// Outcome of the rise and set computation.
enum RiseSetStatus : int {
    rise_set_ok = 0,            // the body rises and sets
    rise_set_always_above = 1,  // the body stays above the altitude all day
    rise_set_never_reaches = 2, // the body never reaches the altitude
    rise_set_no_convergence = 3 // the refinement did not converge within 100 steps
};

// Rising, transit and setting as fractions of the day from 0h UT, multiplied by 2pi (angles).
struct RiseTransitSet {
    double rise_rad = 0.0;
    double transit_rad = 0.0;
    double set_rad = 0.0;
    int status = rise_set_ok;
    // With status 0: the refined rising (setting) fell within the day before it was brought into
    // [0, 1]; otherwise the returned time is the neighbouring day's event moved by one day.
    bool rise_in_day = false;
    bool set_in_day = false;
};

// Rising, transit and setting of a body for the day whose 0h UT lies at t0_cent Julian centuries
// since J2000.0, by interpolation in three positions and iterative refinement.
//
// Given:
//    t0_cent            double  0h UT of the day, Julian centuries since J2000.0
//    ra1_rad, dec1_rad  double  apparent position at 0h TD of the previous day
//    ra2_rad, dec2_rad  double  apparent position at 0h TD of the day
//    ra3_rad, dec3_rad  double  apparent position at 0h TD of the next day
//    h0_rad             double  standard altitude of the event (geocentric, centre of the body)
//    lon_west_rad       double  longitude of the site, radians, positive west
//    lat_rad            double  latitude of the site, radians
//
// Returned (function value): the event fractions (times 2pi) and the status.
//
// Notes:
//  1) cos H0 = (sin h0 - sin phi sin delta2) / (cos phi cos delta2), m0 = (alpha2 + L -
//     Theta0) / 2pi reduced to [0, 1), m1 = m0 - H0/2pi, m2 = m0 + H0/2pi. Below -1 the body stays
//     above h0 (m1, m2 = m0 -/+ 0.5, status 1); above 1 it never reaches h0 (m1 = m2 = m0,
//     status 2).
//  2) Each event is refined with the interpolated position at theta = Theta0 + 360.985647 deg m
//     until the correction is at most 0.0002 day: the transit first, then (status 0) rising and
//     setting, at most 100 steps in all; when they run out the status is 3.
//  3) With status 0 rising and setting are returned in [0, 1] of the day.
//
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 15 (15.1 to 15.3) and ch. 3.
RiseTransitSet rise_transit_set(double t0_cent, double ra1_rad, double dec1_rad, double ra2_rad,
                                double dec2_rad, double ra3_rad, double dec3_rad, double h0_rad,
                                double lon_west_rad, double lat_rad);

} // namespace stelor::ephem
