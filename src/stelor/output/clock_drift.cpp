#include "stelor/output/clock_drift.h"

#include <cmath>

namespace stelor::output {

CorrectedTime corrected_time_of_day(int hour, int minute, double seconds, double correction_s) {
    double s = seconds + correction_s;
    // Whole minutes at once: the same as one minute per step of 60 seconds.
    const double carried = std::floor(s / 60.0);
    s -= carried * 60.0;
    if (s >= 60.0) s = 0.0; // a rounding remnant just below the next minute
    long m = minute + static_cast<long>(carried);
    const long hours = m >= 0 ? m / 60 : -((59 - m) / 60);
    m -= hours * 60;
    const long h = hour + hours;
    CorrectedTime t;
    if (h < 0 || h > 23) {
        t.crosses_midnight = true;
        return t;
    }
    t.hour = static_cast<int>(h);
    t.minute = static_cast<int>(m);
    t.second = static_cast<int>(std::floor(s));
    t.hundredths = static_cast<int>(std::floor((s - t.second) * 100.0));
    return t;
}

DriftSinceMarker drift_since_marker(double marker_s, double now_s, double drift_s_per_hour) {
    DriftSinceMarker d;
    d.hours = (now_s - marker_s) / 3600.0;
    d.correction_s = d.hours * drift_s_per_hour;
    return d;
}

} // namespace stelor::output
