// The Sun and Moon events of one observing night.
#pragma once

#include "stelor/ephem/ephemeris_file.h"

namespace stelor::ephem {

// Special day values of events that do not happen.
inline constexpr double event_always_above = 100.0; // the body stays above the altitude
inline constexpr double event_never = -1.0;         // never rises or reaches the altitude
inline constexpr double event_failed = -100.0;      // could not be computed

// The night's events as day values (day of the month plus the fraction of the day, UT; a value
// may lie below 1 or beyond the month's length) or the special values above.
struct NightEvents {
    double moon_rise = 0.0;
    double moon_set = 0.0;
    double moon_transit = 0.0;
    double moon_culmination_deg = 0.0; // altitude of the Moon at its transit
    double moon_illumination = 0.0;    // signed illuminated fraction (+ waxing, - waning)
    double closest_time = 0.0;         // time of the Moon's closest approach to the field centre
    double closest_deg = 0.0;          // its distance, degrees; -1 when the Moon is not up
    double sun_rise = 0.0;
    double sun_set = 0.0;
    double dusk = 0.0;             // the Sun passes the maximum solar altitude going down
    double dawn = 0.0;             // and coming up
    double sun_altitude_deg = 0.0; // the Sun's altitude at the start
};

// The observing site and the field centre.
struct NightSite {
    double longitude_deg = 0.0; // east positive
    double latitude_deg = 0.0;
    double altitude_m = 0.0;      // not used: the positions are geocentric
    double ra_centre_hours = 0.0; // field centre at the middle of the observation
    double dec_centre_deg = 0.0;
};

// The night's events for an observation from `start` to `end` (day values of year-month, UT):
// the Moon's rising, transit and setting closest to the middle of the observation, its altitude
// at the transit and its illuminated fraction at the middle; the Sun's rising and setting and the
// times it passes max_solar_altitude_deg (dusk, dawn), the rising and dawn taken from the next
// day when the observation starts after the rising, the setting and dusk from the previous day
// when it ends before the setting; the Sun's altitude at the start; and the smallest distance of
// the Moon from the field centre while the Moon is up and the observation runs (the field centre
// moving 24 hours of right ascension per day from its position at the middle).
//
// Notes:
//  1) Positions are those of the ephemeris series with Delta T = 66 s, the mean obliquity and the
//     nutation in longitude of the middle (the Moon's for rising and setting without it); the
//     distance from the field uses geocentric Moon positions.
//  2) Events of a body that stays above the altitude are 100, of one that never reaches it -1,
//     of a computation that does not converge -100.
//
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 12, 13, 15, 22, 25, 47 and 48.
void compute_night(int year, int month, double start, double end, const NightSite& site,
                   int max_solar_altitude_deg, const EphemerisTerms& terms, NightEvents& events);

} // namespace stelor::ephem
