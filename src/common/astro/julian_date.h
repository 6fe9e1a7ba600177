#pragma once

namespace astro {

// - - - - - - - - - - - - - - -
//  julian_date
// - - - - - - - - - - - - - - -
// Julian Date of an instant given as a calendar date with a fractional day, on the Gregorian
// calendar.
//
// Given:
//    day     double  day of the month with the fraction of the day (1.5 is noon of the 1st)
//    year    int     calendar year (astronomical numbering)
//    month   int     1..12
//
// Returned (function value):
//            double  Julian Date (day 1.5, year 2000, month 1 gives 2451545.0)
//
// Notes:
//  1) January and February are counted as months 13 and 14 of the previous year.
//  2) The Gregorian correction uses integer division truncating toward zero, which is exact for
//     years from 0 on; it is applied to every date (no switch to the Julian calendar).
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 7, eq. 7.1.
double julian_date(double day, int year, int month);

} // namespace astro
