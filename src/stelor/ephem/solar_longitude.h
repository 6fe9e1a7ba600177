// The solar longitude of an observation.
#pragma once

namespace stelor::ephem {

// Solar longitude, degrees in [0, 360), at the clock time hour:minute (UT) of the date
// year-month-day, referred to the ecliptic and equinox of J2000.0 (the convention of meteor
// shower work).
//
// Notes:
//  1) tau = (JD + hour/24 + minute/1440 + Delta T - 2451545) / 365250 Julian millennia of TD;
//     lambda = 4.8950627 + 6283.07585 tau - 0.0000099 tau^2 + 1e-7 (S0 + tau S1 + tau^2 S2 +
//     29 tau^3 cos(5.84 + 6283.07585 tau)) radians, each S a short sum of A cos(B + C tau): the
//     leading terms of the Earth's VSOP87 longitude series plus pi. The seconds of the clock time
//     are not used.
//
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 25 and ch. 32 (VSOP87, Appendix III);
// Bretagnon & Francou (1988).
double solar_longitude(int year, int month, int day, int hour, int minute);

} // namespace stelor::ephem
