/*
 * Derives a list row from a parsed data file: times, positions and brightness come from its
 * points, and the remaining values are copied from what the log supplied. Point times hold only
 * seconds within a minute, so they are unwrapped one after another from the header's time.
 */
#include "stelor/meteor/meteor_list_rebuild.h"

#include <algorithm>

namespace stelor::meteor {

double data_point_seconds(const MeteorDataRecord& d, int i) {
    // A header second of 59 and a first point at 0.02 give 60.02, since the point lies in the next
    // minute.
    double s = d.points[0].seconds;
    while (s < d.second - 30.0) s += 60.0;
    for (int k = 1; k <= i; ++k) {
        double next = d.points[k].seconds;
        while (next < s - 30.0) next += 60.0;
        s = next;
    }
    return d.hour * 3600.0 + d.minute * 60.0 + s;
}

MeteorListRow rebuilt_list_row(const MeteorDataRecord& d, int number,
                               const LoggedListValues& logged) {
    // At least one point is required, as points[0] and points[n - 1] are read unconditionally.
    const int n = d.point_count;
    MeteorListRow row;
    row.number = number;
    row.date = d.date;
    row.begin_s = data_point_seconds(d, 0);
    row.end_s = data_point_seconds(d, n - 1);
    row.duration_s = row.end_s - row.begin_s + 0.02;
    row.frames = n;
    row.x_begin = d.points[0].x;
    row.y_begin = d.points[0].y;
    row.x_end = d.points[n - 1].x;
    row.y_end = d.points[n - 1].y;
    row.magnitude = d.points[0].magnitude;
    // Brighter means a smaller magnitude, hence the minimum.
    for (int i = 1; i < n; ++i) row.magnitude = std::min(row.magnitude, d.points[i].magnitude);
    row.ra_begin_hours = d.points[0].fitted_ra_hours;
    row.dec_begin_deg = d.points[0].fitted_dec_deg;
    row.ra_end_hours = d.points[n - 1].fitted_ra_hours;
    row.dec_end_deg = d.points[n - 1].fitted_dec_deg;
    row.pixels = logged.pixels;
    row.direction_deg = logged.direction_deg;
    row.velocity_deg_per_s = logged.velocity_deg_per_s;
    row.snr = logged.snr;
    // Only the pointer is copied, so the text must outlive the row.
    row.shower = logged.shower;
    row.radiant_distance_deg = logged.radiant_distance_deg;
    row.expected_velocity_deg_per_s = logged.expected_velocity_deg_per_s;
    row.accuracy_arcmin = logged.accuracy_arcmin;
    return row;
}

} // namespace stelor::meteor
