/*
 * Computes sidereal time at 0h UT for a date and site, and converts elapsed clock time to sidereal
 * hours that can be added to it.
 */
#include "common/astro/local_sidereal_time.h"

#include "common/astro/astro_constants.h"
#include "common/astro/julian_day_number.h"

#include <cmath>

namespace astro {
namespace {

double fraction(double v) {
    return v - std::floor(v);
}

} // namespace

float local_sidereal_time_0h(int day, int month, int year, float longitude_deg) {
    // The day number refers to noon, so half a day is taken off to reach 0h.
    const double t = (julian_day_number(year, month, day) - 0.5 - 2415020.0) / 36525.0;
    const double g = (6.64607 + 2400.051262 * t + 0.00002581 * t * t) / 24.0;
    // Works in turns: 15 degrees of longitude are one hour, and a negative sum wraps upward
    // through floor.
    const double s = (fraction(g) * 24.0 + longitude_deg / 15.0) / 24.0;
    float lst = static_cast<float>(fraction(s) * 24.0);
    // A fraction just below 1 can round up to 24.0 in single precision.
    if (lst >= 24.0f) lst = 0.0f;
    return lst;
}

double sidereal_hours_elapsed(double days) {
    return (days + days / days_per_sidereal_year) * 24.0;
}

} // namespace astro
