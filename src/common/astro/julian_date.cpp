/*
 * Sums whole days for years and months plus the Gregorian correction; January 2000 uses year 1999,
 * giving a = 19 and b = -13.
 */
#include "common/astro/julian_date.h"

#include <cmath>

namespace astro {

double julian_date(double day, int year, int month) {
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const int a = year / 100;
    const int b = 2 - a + a / 4;
    return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b -
           1524.5;
}

} // namespace astro
