#pragma once

#include <cstdint>

namespace astro {

// - - - - - - - - - - - - - - - - -
//  julian_day_number
// - - - - - - - - - - - - - - - - -
// Julian Day Number of a calendar date: the number of the Julian day that begins at noon of that
// date.
//
// Given:
//    year    int   calendar year; negative years are years B.C. (there is no year 0)
//    month   int   1..12
//    day     int   day of the month
//
// Returned (function value):
//            int32 Julian Day Number (2000 January 1 gives 2451545)
//
// Notes:
//  1) Dates before 1582 October 15 are taken on the Julian calendar, later dates on the
//     Gregorian calendar, so 1582 October 4 and 1582 October 15 are consecutive days.
//  2) Integer days only: the time of day is added by the caller where needed.
//
// Reference:
//    Press, Teukolsky, Vetterling, Flannery, Numerical Recipes in C, 2nd ed. (1992), sec. 1.1,
//    routine julday.
std::int32_t julian_day_number(int year, int month, int day);

} // namespace astro
