/*
 * Decides which meteor showers belong to a night, fills their table and writes it out as text. The
 * period test and the code lookup stand apart: adding a shower performs neither, so a caller that
 * needs them runs them first. Adding does the astronomy once and stores UT hours, and the report
 * only formats the stored values. Both sides rely on rise 0 with set 24 as the mark of a
 * circumpolar radiant.
 */
#include "stelor/ephem/active_showers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/astro/precess_equatorial.h"
#include "common/core/message_report.h"
#include "stelor/ephem/angle_reduction.h"

namespace stelor::ephem {

namespace {

// Mean sidereal time gained in a unit of UT (Aoki et al. 1982).
constexpr double sidereal_per_solar = 1.00273790935;

// Whole hours and whole minutes of a time in hours, both rounded down.
void split_time(double hours, int& h, int& m) {
    const double whole = std::floor(hours);
    h = static_cast<int>(whole);
    m = static_cast<int>(std::floor((hours - whole) * 60.0));
    // Keeps the minutes printable as 00 to 59 whatever the product rounds to; 21.75 gives 21 and
    // 45.
    if (m > 59) m = 59;
}

// UT hours after 0h UT of sidereal hours after the sidereal time of 0h UT, both in [0, 24).
double ut_hours_of(double sidereal_hours) {
    // A full sidereal turn of 24 hours becomes about 23.93 UT hours.
    return sidereal_hours / sidereal_per_solar;
}

// Reads at most max_length bytes of the source, cuts to what fits and always terminates; size must
// be at least 1.
void copy_text(char* to, std::size_t size, const char* from, std::size_t max_length) {
    std::size_t n = strnlen(from, max_length);
    if (n >= size) n = size - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

} // namespace

bool is_active_on(int n, int begin, int end) {
    // Both ends count as active. With begin 350 and end 10, day 360 passes the first half, day 5
    // the second, and day 100 neither.
    return (n >= begin && (end >= n || end < begin)) || (end >= n && end < begin);
}

bool has_shower(const ActiveShowerTable& table, const char* code) {
    for (int i = 0; i < table.count; ++i)
        if (std::strcmp(table.showers[i].code, code) == 0) return true;
    return false;
}

bool add_active_shower(ActiveShowerTable& table, const ShowerForNight& shower, double lat_deg,
                       double sidereal_time_0h_hours) {
    double ra_rad = 0.0, dec_rad = 0.0;
    astro::precess_equatorial(shower.radiant.ra_deg * deg_to_rad,
                              shower.radiant.dec_deg * deg_to_rad, 0.0, shower.t_cent, ra_rad,
                              dec_rad);
    const double dec_of_date_deg = dec_rad / deg_to_rad;
    const Culmination culmination = culmination_of(dec_of_date_deg, lat_deg, shower.velocity_km_s);
    // Written as a negated comparison so that a NaN altitude is rejected too; the table is still
    // untouched at this point.
    if (!(culmination.alt_deg > 0.0) || table.count >= max_active_showers) return false;
    ActiveShower& s = table.showers[table.count];
    s = ActiveShower{};
    copy_text(s.code, sizeof s.code, shower.code, 3);
    copy_text(s.name, sizeof s.name, shower.name, max_shower_name_length);
    s.ra_rad = static_cast<float>(shower.radiant.ra_deg * deg_to_rad);
    s.dec_rad = static_cast<float>(shower.radiant.dec_deg * deg_to_rad);
    s.diameter_deg = shower.diameter_deg;
    s.velocity_km_s = shower.velocity_km_s;
    s.population_index = static_cast<float>(shower.population_index);
    // Right ascension 2h with sidereal time 20h gives -18, wrapped to 6 sidereal hours, stored as
    // about 5.98 UT hours.
    double c = ra_rad / deg_to_rad / 15.0 - sidereal_time_0h_hours;
    if (c < 0.0) c += 24.0;
    if (c >= 24.0) c -= 24.0;
    s.culmination_hours = static_cast<float>(ut_hours_of(c));
    s.culmination_alt_deg = static_cast<float>(culmination.alt_deg);
    // c is still in sidereal hours here, so rising and setting are converted afterwards, as the
    // culmination was.
    const RadiantRiseSet rs = radiant_rise_set(dec_of_date_deg, lat_deg, shower.velocity_km_s,
                                               culmination.attraction_deg, c);
    s.rise_hours = static_cast<float>(ut_hours_of(rs.rise_hours));
    s.set_hours = static_cast<float>(ut_hours_of(rs.set_hours));
    if (rs.circumpolar) {
        s.rise_hours = 0.0f;
        s.set_hours = 24.0f;
    }
    // A float rounded up to 24 would print as "24:00".
    if (!rs.circumpolar && s.rise_hours >= 24.0f) s.rise_hours = 0.0f;
    // Also keeps set 24 reserved for circumpolar radiants, since the report recognises them by
    // that value together with rise 0.
    if (!rs.circumpolar && s.set_hours >= 24.0f) s.set_hours = 0.0f;
    if (s.culmination_hours >= 24.0f) s.culmination_hours = 0.0f;
    ++table.count;
    return true;
}

void report_active_showers(const ActiveShowerTable& table, core::CivilDate night,
                           core::MessageSink& sink) {
    core::report(sink, "\nNumber of active meteor showers (%04i/%02i/%02i): %i\n", night.year,
                 night.month, night.day, table.count);
    for (int i = 0; i < table.count; ++i) {
        const ActiveShower& s = table.showers[i];
        const double ra_hours = s.ra_rad / deg_to_rad / 15.0;
        const double dec_deg = s.dec_rad / deg_to_rad;
        int ch = 0, cm = 0;
        split_time(s.culmination_hours, ch, cm);
        // Exact float comparison works because both values were assigned as whole constants, not
        // computed.
        if (s.rise_hours == 0.0f && s.set_hours == 24.0f) {
            core::report(sink, "Radiant of %s (%s) at (%.2fh,%.1f\370) is circumpolar.\n", s.name,
                         s.code, ra_hours, dec_deg);
        } else {
            int rh = 0, rm = 0, sh = 0, sm = 0;
            split_time(s.rise_hours, rh, rm);
            split_time(s.set_hours, sh, sm);
            core::report(sink,
                         "Radiant of %s (%s) at (%.2fh,%.1f\370) rises at %02i:%02i and sets at "
                         "%02i:%02i.\n",
                         s.name, s.code, ra_hours, dec_deg, rh, rm, sh, sm);
        }
        core::report(sink, "It culminates %02i:%02i at %.1f\370 altitude.\n", ch, cm,
                     static_cast<double>(s.culmination_alt_deg));
    }
    sink.message("\n");
}

} // namespace stelor::ephem
