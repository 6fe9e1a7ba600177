#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - - - - -
//  local_sidereal_time_0h
// - - - - - - - - - - - - - - - - - - - -
// Local mean sidereal time at 0h UT of a calendar date.
//
// Given:
//    day            int    day of the month
//    month          int    1..12
//    year           int    calendar year
//    longitude_deg  float  site longitude, degrees, east positive
//
// Returned (function value):
//                   float  local mean sidereal time, hours in [0, 24)
//
// Notes:
//  1) The date is turned into a Julian Day Number by julian_day_number and the time counted in
//     Julian centuries T from 1900 January 0.5; GMST(0h) = 6.64607 + 2400.051262 T
//     + 0.00002581 T^2 hours.
//  2) The sidereal time at a clock time t seconds after 0h UT is this value plus
//     sidereal_hours_elapsed(t/86400).
//
// Reference:
//    Explanatory Supplement to the Astronomical Ephemeris and the American Ephemeris and
//    Nautical Almanac (1961), sec. 3.2 (Newcomb's expression for mean sidereal time).
float local_sidereal_time_0h(int day, int month, int year, float longitude_deg);

// - - - - - - - - - - - - - - - - - - - -
//  sidereal_hours_elapsed
// - - - - - - - - - - - - - - - - - - - -
// Sidereal hours that pass in a span of solar (clock) time.
//
// Given:
//    days   double  elapsed clock time, days
//
// Returned (function value):
//           double  elapsed sidereal time, hours: (days + days/365.256363)*24
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 12 (ratio of sidereal to solar
//    time).
double sidereal_hours_elapsed(double days);

} // namespace astro
