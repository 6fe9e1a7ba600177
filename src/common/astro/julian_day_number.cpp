/*
 * Counts days on the Julian calendar first, then corrects dates from the Gregorian start on.
 */
#include "common/astro/julian_day_number.h"

#include <cmath>

namespace astro {

std::int32_t julian_day_number(int year, int month, int day) {
    // Code of 1582 October 15 in the form 31*(month + 12*year) + day.
    constexpr long gregorian_start = 15 + 31 * (10 + 12 * 1582L);
    // Closes the gap at the missing year 0: 1 B.C., given as -1, is computed as 0.
    if (year < 0) ++year;
    int jy = year;
    int jm = month + 1;
    if (month <= 2) {
        jy = year - 1;
        jm = month + 13;
    }
    auto jul = static_cast<std::int32_t>(std::floor(365.25 * jy) + std::floor(30.6001 * jm) + day +
                                         1720995.0);
    // Uses the unshifted month, as gregorian_start does; jm would not match it.
    if (day + 31L * (month + 12L * year) >= gregorian_start) {
        const auto ja = static_cast<std::int32_t>(0.01 * jy);
        // For 2000 January 1, ja = 19 and the correction is 2 - 19 + 4 = -13.
        jul += 2 - ja + static_cast<std::int32_t>(std::floor(0.25 * ja));
    }
    return jul;
}

} // namespace astro
