/*
 * Builds the periodic status text and decides when it is due. The two functions share no state:
 * the timing lives in the caller's StatusClock, which status_due changes on its first call and
 * whenever a line falls due.
 */
#include "stelor/run/status_line.h"

#include <cstdio>

namespace stelor::run {

void format_status_line(char* text, std::size_t size, const char* time_text,
                        const StatusValues& v) {
    char lm[16] = "-";
    if (v.has_limiting_mag)
        std::snprintf(lm, sizeof lm, "%.1fmag", static_cast<double>(v.limiting_mag));
    char disk[32] = "?";
    if (v.free_disk_mb >= 0) std::snprintf(disk, sizeof disk, "%lldMB", v.free_disk_mb);
    std::snprintf(text, size,
                  "%s Status frames=%ld fps=%.1f repeated=%ld noise=%.2f T=%.2f lm=%s meteors=%i "
                  "disk=%s\n",
                  time_text, v.frames, v.frames_per_s, v.repeated,
                  static_cast<double>(v.noise_grey), static_cast<double>(v.threshold), lm,
                  v.meteors, disk);
}

bool status_due(StatusClock& clock, double night_s, int interval_min) {
    if (interval_min <= 0) return false;
    constexpr double day_s = 86400.0;
    const double interval_s = 60.0 * interval_min;
    if (!clock.started) {
        clock.started = true;
        clock.next_s = night_s + interval_s;
        return false;
    }
    // After midnight the time of day starts again: count on from the day's end.
    double t = night_s;
    while (clock.next_s - t > day_s / 2.0) t += day_s;
    while (t - clock.next_s > day_s / 2.0) t -= day_s;
    // A late call yields one line, and due times already passed are skipped. With a 10-minute
    // interval started at 23:55:00, next_s is 86700; at 00:05:00, 300 counts as 86700 and is due.
    if (t < clock.next_s) return false;
    while (clock.next_s <= t) clock.next_s += interval_s;
    // Back to a time of day: 87300 becomes 900, which is 00:15:00.
    if (clock.next_s >= day_s) clock.next_s -= day_s;
    return true;
}

} // namespace stelor::run
