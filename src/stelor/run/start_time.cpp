/*
 * Works on clock times without a date, so a target already past today means tomorrow's.
 */
#include "stelor/run/start_time.h"

#include <cmath>
#include <cstdio>

namespace stelor::run {

double hours_until(int target_hour, int target_minute, int now_hour, int now_minute,
                   double now_seconds) {
    double d = (target_hour + target_minute / 60.0) -
               (now_hour + now_minute / 60.0 + now_seconds / 3600.0);
    // Target 18:00 at 18:15 gives -0.25, so 23.75, which `starts_at_once` accepts; at 19:00 it
    // gives 23.0, a real wait.
    if (d < 0.0) d += 24.0;
    return d;
}

bool starts_at_once(double hours_to_start) {
    return hours_to_start > 23.5;
}

void countdown_text(double hours_left, char* out, int size) {
    long seconds = static_cast<long>(std::floor(hours_left * 3600.0));
    if (seconds < 0) seconds = 0;
    std::snprintf(out, static_cast<std::size_t>(size), "%02li:%02li:%02li", seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
}

} // namespace stelor::run
