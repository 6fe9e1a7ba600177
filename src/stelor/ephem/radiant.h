// The radiant of an active meteor shower on the observing night: its position moved by the daily
// drift, its culmination altitude lifted by the zenith attraction and its rising and setting.
#pragma once

#include "common/core/civil_time.h"

namespace stelor::ephem {

// The night's date for the shower list: today, or the next day when the date correction is on and
// the time of day (hours) is past 12. A day beyond the month's length becomes the 1st of the next
// month (January 1st of the next year after December); February 29 is kept in years divisible
// by 4.
core::CivilDate shower_night_date(core::CivilDate today, double time_hours, bool date_correction);

// Radiant position for the night, degrees.
struct RadiantPosition {
    double ra_deg = 0.0;  // [0, 360)
    double dec_deg = 0.0; // [-90, 90]
};

// Days from the shower's maximum (month max_month, day max_day) to the night: the nearest of
// that calendar day in the night's year, the year before and the year after, counted in Julian
// day numbers, so that a night on December 30 of a leap year lies 5 days before a maximum on
// January 4. A maximum on February 29 falls on March 1 in a common year.
int days_from_maximum(core::CivilDate night, int max_month, int max_day);

// Moves the radiant at maximum (ra0_deg, dec0_deg) by the daily drift (degrees per day) over
// `days` days (days_from_maximum). A declination carried over a pole continues on the other side
// of it (right ascension + 180 degrees).
RadiantPosition drift_radiant(double ra0_deg, double dec0_deg, double drift_ra_deg_per_day,
                              double drift_dec_deg_per_day, int days);

// Culmination of a radiant at declination dec_deg seen from latitude lat_deg.
struct Culmination {
    double geometric_alt_deg = 0.0; // 90 - |lat - dec|
    double attraction_deg = 0.0;    // zenith attraction at that altitude
    double alt_deg = 0.0;           // geometric altitude + attraction
};

// The culmination altitude of a radiant, corrected for the zenith attraction of meteors of
// geocentric velocity velocity_km_s (12..72): with vg = sqrt(V^2 - 125) and zenith distance z, the
// attraction is (45 - h/2) - asin(sin(z/2) vg / V) degrees (Schiaparelli's correction, see
// Hawkes & Jones, "Accuracy of meteor zenith attraction corrections", and Kresak's treatment of
// zenith attraction).
Culmination culmination_of(double dec_deg, double lat_deg, int velocity_km_s);

// Rising and setting of a radiant, hours in [0, 24).
struct RadiantRiseSet {
    double rise_hours = 0.0;
    double set_hours = 24.0;
    bool circumpolar = true; // rise 0 with set 24: the radiant neither rises nor sets
};

// Rising and setting of a radiant with culmination time culmination_hours, using as horizon the
// altitude at which the zenith attraction lifts the radiant to the geometric horizon (the
// effective declination of the radiant's rising point). attraction_deg is the culmination's
// zenith attraction, used when the radiant never rises geometrically. Hour angle at the horizon
// from cos H = -tan(lat) tan(dec) (Meeus, Astronomical Algorithms, 2nd ed., chap. 15).
RadiantRiseSet radiant_rise_set(double dec_deg, double lat_deg, int velocity_km_s,
                                double attraction_deg, double culmination_hours);

} // namespace stelor::ephem
