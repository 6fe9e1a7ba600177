#include "stelor/screen/observing_time.h"

#include <cmath>
#include <cstdio>

namespace stelor::screen {

bool tick_observing_time(ObservingTime& a, int pc_second, bool counting, const char* date_text,
                         const char* time_text) {
    bool changed = pc_second != a.last_second;
    a.last_second = pc_second;
    if (!changed || !counting) return changed;
    a.seconds += 1.0f;
    if (++a.whole_seconds == 60) {
        a.whole_seconds = 0;
        if (++a.minutes == 60) {
            a.minutes = 0;
            ++a.hours;
        }
    }
    if (a.start_text[0] == '\0') {
        std::snprintf(a.start_text, sizeof a.start_text, "%s %s", date_text, time_text);
    }
    std::snprintf(a.end_text, sizeof a.end_text, "%s %s", date_text, time_text);
    return changed;
}

void format_observing_counter(const ObservingTime& a, char* text, int size) {
    std::snprintf(text, static_cast<std::size_t>(size), "%02i:%02i:%02i", a.hours % 100,
                  a.minutes, a.whole_seconds);
}

void format_run_time(int hour, int minute, double seconds, int start_hour, int start_minute,
                     double start_seconds, char* text, int size) {
    double s = seconds - start_seconds;
    int m = minute - start_minute;
    int h = hour - start_hour;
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
