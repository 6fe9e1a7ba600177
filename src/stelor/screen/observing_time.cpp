/*
 * Writes the observing counter and the time elapsed between two clock readings as hh:mm:ss texts
 * into the caller's buffer.
 */
#include "stelor/screen/observing_time.h"

#include <cmath>
#include <cstdio>

namespace stelor::screen {

void format_observing_counter(const ObservingCounter& c, char* text, int size) {
    std::snprintf(text, static_cast<std::size_t>(size), "%02i:%02i:%02i", c.hours % 100,
                  c.minutes % 100, c.seconds % 100);
}

void format_run_time(int hour, int minute, double seconds, int start_hour, int start_minute,
                     double start_seconds, char* text, int size) {
    double s = seconds - start_seconds;
    int m = minute - start_minute;
    int h = hour - start_hour;
    // Now 00:10:05.2 and start 23:50:30.7 give s = -25.5, m = -40, h = -23; the borrows and the
    // added day turn these into 00:19:34.
    if (s < 0.0) {
        s += 60.0;
        --m;
    }
    if (m < 0) {
        m += 60;
        --h;
    }
    if (h < 0) h += 24;
    int whole = static_cast<int>(std::floor(s));
    if (whole > 59) whole = 59;
    std::snprintf(text, static_cast<std::size_t>(size), "%02i:%02i:%02i", h % 100, m, whole);
}

} // namespace stelor::screen
