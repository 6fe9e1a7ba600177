#include "stelor/ephem/night_events.h"

#include <cmath>

#include "common/astro/angular_separation.h"
#include "common/astro/ecliptic_to_equatorial.h"
#include "common/astro/equatorial_to_horizontal.h"
#include "common/astro/julian_date.h"
#include "common/astro/mean_obliquity.h"
#include "common/astro/sidereal_angle.h"
#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/delta_t.h"
#include "stelor/ephem/earth_position.h"
#include "stelor/ephem/moon_position.h"
#include "stelor/ephem/nutation.h"
#include "stelor/ephem/rise_set_positions.h"
#include "stelor/ephem/rise_transit_set.h"
#include "stelor/ephem/topocentric.h"

namespace stelor::ephem {

namespace {

constexpr double hours_per_rad = 12.0 / pi;

// The calendar of the night: day values of one month and their Julian centuries.
struct NightCalendar {
    int year;
    int month;

    double centuries(double day_value) const {
        return (astro::julian_date(day_value, year, month) - 2451545.0) / 36525.0;
    }
};

struct Equatorial {
    double ra_rad;
    double dec_rad;
};

// The Moon's geocentric right ascension and declination at a day value (UT).
Equatorial moon_at(const NightCalendar& cal, double day_value, double eps_rad) {
    EclipticPosition moon = moon_geocentric(cal.centuries(day_value) + delta_t_centuries);
    Equatorial e;
    astro::ecliptic_to_equatorial(moon.lon_rad, moon.lat_rad, eps_rad, e.dec_rad, e.ra_rad);
    return e;
}

RiseTransitSet rise_set_for(const DayPositions& p, double t0_cent, double h0_rad,
                            double lon_west_rad, double lat_rad) {
    return rise_transit_set(t0_cent, p.ra_rad[0], p.dec_rad[0], p.ra_rad[1], p.dec_rad[1],
                            p.ra_rad[2], p.dec_rad[2], h0_rad, lon_west_rad, lat_rad);
}

// The special day value of a status other than 0 for rising and setting.
double special_value(int status) {
    switch (status) {
    case rise_set_always_above:
        return event_always_above;
    case rise_set_never_reaches:
        return event_never;
    default:
        return event_failed;
    }
}

struct SunCrossing {
    double rise;
    double set;
};

// The Sun's crossings of h0_rad on the day whose 0h UT is t0_cent and whose day value is day.
SunCrossing sun_crossing(const EphemerisTerms& terms, double t0_cent, double day, double h0_rad,
                         double dpsi_rad, double eps_rad, double lon_west_rad, double lat_rad) {
    DayPositions p = sun_day_positions(terms, t0_cent, dpsi_rad, eps_rad);
    RiseTransitSet r = rise_set_for(p, t0_cent, h0_rad, lon_west_rad, lat_rad);
    if (r.status != rise_set_ok) return {special_value(r.status), special_value(r.status)};
    return {day + r.rise_rad / two_pi, day + r.set_rad / two_pi};
}

// The Sun's crossings of h0_rad for the day of the middle, the rising taken from the next day
// when the observation starts after it and the setting from the previous day when it ends
// before it.
SunCrossing sun_crossing_for_night(const EphemerisTerms& terms, double t0_cent, double day,
                                   double h0_rad, double dpsi_rad, double eps_rad,
                                   double lon_west_rad, double lat_rad, double start, double end) {
    SunCrossing c =
        sun_crossing(terms, t0_cent, day, h0_rad, dpsi_rad, eps_rad, lon_west_rad, lat_rad);
    if (start > c.rise) {
        c.rise = sun_crossing(terms, t0_cent + day_centuries, day + 1, h0_rad, dpsi_rad, eps_rad,
                              lon_west_rad, lat_rad)
                     .rise;
    }
    if (end < c.set) {
        c.set = sun_crossing(terms, t0_cent - day_centuries, day - 1, h0_rad, dpsi_rad, eps_rad,
                             lon_west_rad, lat_rad)
                    .set;
    }
    return c;
}

// Among the events of the days before, of and after the middle (fractions of the day times 2pi,
// days with status 0 only) the day value nearest the middle. A rising or setting that fell
// outside its day is the neighbouring day's event moved by a day; such values count only when no
// day has one within it.
double nearest_event(const RiseTransitSet (&days)[3], double day0, double middle,
                     double RiseTransitSet::*event_rad, bool RiseTransitSet::*in_day) {
    double best = event_failed;
    bool have = false;
    for (int pass = 0; pass < 2 && !have; ++pass) {
        for (int i = 0; i < 3; ++i) {
            const RiseTransitSet& d = days[i];
            if (d.status != rise_set_ok) continue;
            if (pass == 0 && in_day != nullptr && !(d.*in_day)) continue;
            double candidate = day0 + (i - 1) + d.*event_rad / two_pi;
            if (!have || std::fabs(candidate - middle) < std::fabs(best - middle)) {
                best = candidate;
                have = true;
            }
        }
    }
    return best;
}

// Distance (degrees) of the Moon from the field centre at time t; the centre's right ascension
// moves one turn per day from ra_centre_hours at the middle.
double field_distance_deg(const NightCalendar& cal, double t, double middle, const NightSite& site,
                          double eps_rad) {
    Equatorial moon = moon_at(cal, t, eps_rad);
    double ra_field = (site.ra_centre_hours / 24.0 + t - middle) * two_pi;
    double dec_field = site.dec_centre_deg * deg_to_rad;
    float d = astro::angular_separation(
        static_cast<float>(std::cos(moon.ra_rad)), static_cast<float>(std::sin(moon.ra_rad)),
        static_cast<float>(std::sin(moon.dec_rad)), static_cast<float>(std::cos(moon.dec_rad)),
        static_cast<float>(std::cos(ra_field)), static_cast<float>(std::sin(ra_field)),
        static_cast<float>(std::sin(dec_field)), static_cast<float>(std::cos(dec_field)));
    return d / deg_to_rad;
}

// Fraction of a day brought into [-0.5, 0.5].
double centred_day(double k) {
    return k - std::floor(k + 0.5);
}

void closest_approach(const NightCalendar& cal, double start, double end, double middle,
                      const NightSite& site, double eps_rad, NightEvents& ev) {
    ev.closest_deg = -1.0;
    ev.closest_time = -1.0;
    const double rise = ev.moon_rise, set = ev.moon_set;
    if (rise < 0.0 || ev.moon_transit < 0.0) return;
    double lo, hi;
    if (set > rise) {
        if (end < rise || start > set) return;
        lo = std::fmax(start, rise);
        hi = std::fmin(end, set);
    } else {
        if (end < rise && start > set) return;
        if (start > set) {
            lo = std::fmax(start, rise);
            hi = end;
        } else {
            lo = start;
            hi = std::fmin(end, set);
        }
    }

    const double ra_transit_h = moon_at(cal, ev.moon_transit, eps_rad).ra_rad * hours_per_rad;
    const double k = centred_day((ra_transit_h - site.ra_centre_hours) / 24.0);
    const double ra_k_h = moon_at(cal, middle + k, eps_rad).ra_rad * hours_per_rad;
    double k2 = (ra_k_h - site.ra_centre_hours) / 24.0;
    k2 -= std::floor(k2 - k + 0.5);
    const double t_star = middle + k2;

    if (t_star >= lo && t_star <= hi) {
        ev.closest_time = t_star;
        ev.closest_deg = field_distance_deg(cal, t_star, middle, site, eps_rad);
        return;
    }
    double d_lo = field_distance_deg(cal, lo, middle, site, eps_rad);
    double d_hi = field_distance_deg(cal, hi, middle, site, eps_rad);
    if (d_lo <= d_hi) {
        ev.closest_time = lo;
        ev.closest_deg = d_lo;
    } else {
        ev.closest_time = hi;
        ev.closest_deg = d_hi;
    }
}

} // namespace

void compute_night(int year, int month, double start, double end, const NightSite& site,
                   int max_solar_altitude_deg, const EphemerisTerms& terms, NightEvents& ev) {
    ev = NightEvents{};
    const NightCalendar cal{year, month};
    const double middle = 0.5 * (start + end);
    const double lon_rad = site.longitude_deg * deg_to_rad;
    const double lon_west = -lon_rad;
    const double lat_rad = site.latitude_deg * deg_to_rad;

    // Apparent local sidereal time at the start.
    const double t_start = cal.centuries(start);
    const double eps_start = astro::mean_obliquity(t_start);
    const Nutation nut_start = nutation(t_start);
    const double lst_start =
        astro::sidereal_angle(t_start) + std::cos(eps_start) * nut_start.dpsi_rad + lon_rad;

    // Sun and Moon at the middle.
    const double t_mid = cal.centuries(middle);
    const double td_mid = t_mid + delta_t_centuries;
    const double eps = astro::mean_obliquity(t_mid);
    const Nutation nut = nutation(t_mid);
    const EclipticPosition sun_mid = sun_geocentric(terms, td_mid);
    const EclipticPosition moon_mid = moon_geocentric(td_mid);
    ev.moon_illumination = moon_illumination(moon_mid.lon_rad, moon_mid.lat_rad, moon_mid.distance,
                                             sun_mid.lon_rad, sun_mid.distance, nut.dpsi_rad);

    // The Moon's rising, transit and setting nearest the middle, from three days.
    const double t0 = day_start_centuries(t_mid);
    const double day0 = std::floor(middle);
    const double moon_h0 = moon_standard_altitude_rad(moon_mid.distance);
    RiseTransitSet moon_day[3];
    for (int i = 0; i < 3; ++i) {
        double t0_i = t0 + (i - 1) * day_centuries;
        moon_day[i] = rise_set_for(moon_day_positions(t0_i, eps), t0_i, moon_h0, lon_west, lat_rad);
    }
    const RiseTransitSet& mid_day = moon_day[1];
    if (mid_day.status == rise_set_ok) {
        ev.moon_rise = nearest_event(moon_day, day0, middle, &RiseTransitSet::rise_rad,
                                     &RiseTransitSet::rise_in_day);
        ev.moon_set = nearest_event(moon_day, day0, middle, &RiseTransitSet::set_rad,
                                    &RiseTransitSet::set_in_day);
        ev.moon_transit =
            nearest_event(moon_day, day0, middle, &RiseTransitSet::transit_rad, nullptr);
    } else {
        ev.moon_rise = special_value(mid_day.status);
        ev.moon_set = ev.moon_rise;
        ev.moon_transit = mid_day.status == rise_set_never_reaches
                              ? event_never
                              : day0 + mid_day.transit_rad / two_pi;
    }

    // The Moon's altitude at its transit.
    {
        double t_transit = ev.moon_transit >= 0.0 ? ev.moon_transit : middle;
        EclipticPosition m = moon_geocentric(cal.centuries(t_transit) + delta_t_centuries);
        double dec, ra;
        astro::ecliptic_to_equatorial(m.lon_rad + nut.dpsi_rad, m.lat_rad, eps, dec, ra);
        ev.moon_culmination_deg = 90.0 - std::fabs(site.latitude_deg - dec / deg_to_rad);
    }

    // The Sun's altitude at the start, from its position at 0h TD of the start's day.
    {
        EclipticPosition s =
            sun_geocentric(terms, day_start_centuries(t_start) + delta_t_centuries);
        double dec, ra, alt, az;
        astro::ecliptic_to_equatorial(s.lon_rad + nut_start.dpsi_rad, s.lat_rad, eps_start, dec,
                                      ra);
        astro::equatorial_to_horizontal_rad(ra, dec, reduce_two_pi(lst_start), lat_rad, alt, az);
        ev.sun_altitude_deg = alt / deg_to_rad;
    }

    // Sunrise and sunset, dusk and dawn. Each crossing is moved to the next (previous) day on
    // its own: at western longitudes sunset and dusk often fall on different UT days.
    const double dark_h0 = max_solar_altitude_deg * deg_to_rad;
    SunCrossing horizon = sun_crossing_for_night(terms, t0, day0, sun_standard_altitude_rad,
                                                 nut.dpsi_rad, eps, lon_west, lat_rad, start, end);
    SunCrossing dark = sun_crossing_for_night(terms, t0, day0, dark_h0, nut.dpsi_rad, eps, lon_west,
                                              lat_rad, start, end);
    ev.sun_rise = horizon.rise;
    ev.sun_set = horizon.set;
    ev.dusk = dark.set;
    ev.dawn = dark.rise;

    closest_approach(cal, start, end, middle, site, eps, ev);
}

} // namespace stelor::ephem
