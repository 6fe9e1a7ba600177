/*
 * Formats the values of a meteor into finished log texts with snprintf, in the caller's buffer.
 * The functions are independent of one another and keep no state. A text longer than the buffer is
 * cut, and then its closing line feed is lost too.
 */
#include "stelor/meteor/meteor_log_lines.h"

#include <cstdio>
#include <cstring>

namespace stelor::meteor {

void format_meteor_line(char* text, std::size_t size, const MeteorLineValues& v) {
    // A single point gives no time span, so duration_s and velocity_deg_per_s are ignored here and
    // the frame count and 0.02 s are fixed text. A point count of 0 also takes this branch.
    if (v.points <= 1)
        std::snprintf(text, size,
                      "%s Meteor #%i at (%5.3f,%5.3f)->(%5.3f,%5.3f) frames=1 dur=0.02s pixel=%i "
                      "dir~%3.0f\370 vel=unknown snr=%3.1f\n",
                      v.time_text, v.number, v.x0, v.y0, v.x1, v.y1, v.pixels, v.direction_deg,
                      v.snr);
    else
        std::snprintf(text, size,
                      "%s Meteor #%i at (%5.3f,%5.3f)->(%5.3f,%5.3f) frames=%i dur=%4.2fs pixel=%i "
                      "dir=%3.0f\370 vel=%.1f\370/s snr=%3.1f\n",
                      v.time_text, v.number, v.x0, v.y0, v.x1, v.y1, v.points, v.duration_s,
                      v.pixels, v.direction_deg, v.velocity_deg_per_s, v.snr);
}

void format_shower_line(char* text, std::size_t size, const ShowerLineValues& v) {
    // For example 0.05 degrees prints as acc=3.0'.
    const double accuracy_arcmin = v.accuracy_deg * 60.0;
    // The sporadic form leaves out radiant distance and expected velocity. The shower form has a
    // space before its line feed and this one has none.
    if (std::strcmp(v.shower, "SPO") == 0)
        std::snprintf(text, size,
                      "         shower=SPO bright=%.1fmag (%.3fh,%.2f\370) -> (%.3fh,%.2f\370) "
                      "acc=%.1f'\n",
                      v.brightest_mag, v.begin_ra_hours, v.begin_dec_deg, v.end_ra_hours,
                      v.end_dec_deg, accuracy_arcmin);
    else
        std::snprintf(text, size,
                      "         shower=%s bright=%.1fmag raddist=%.1f\370 exp vel=%.1f\370/s "
                      "(%.3fh,%.2f\370) -> (%.3fh,%.2f\370) acc=%.1f' \n",
                      v.shower, v.brightest_mag, v.radiant_distance_deg,
                      v.expected_velocity_deg_per_s, v.begin_ra_hours, v.begin_dec_deg,
                      v.end_ra_hours, v.end_dec_deg, accuracy_arcmin);
}

void format_meteor_plot_warning(char* text, std::size_t size, const char* time_text) {
    std::snprintf(text, size, "%s WARNING: Could not update meteor plot!\n", time_text);
}

} // namespace stelor::meteor
