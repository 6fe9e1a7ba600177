// The drift correction of the PC clock as time-of-day arithmetic: a correction in seconds added
// to a time of day, with the carries of seconds into minutes and of minutes into hours.
#pragma once

namespace stelor::output {

// A corrected time of day. `crosses_midnight`: the hour left 0..23 (the date would change), and
// the other fields are not to be used.
struct CorrectedTime {
    bool crosses_midnight = false;
    int hour = 0;
    int minute = 0;
    int second = 0;     // whole seconds
    int hundredths = 0; // floor of the fraction * 100
};

// hour:minute:seconds plus correction_s: seconds below 0 borrow a minute (+60) and 60 or more
// carry one; minutes below 0 borrow whole hours, above 59 carry whole hours.
CorrectedTime corrected_time_of_day(int hour, int minute, double seconds, double correction_s);

// The drift since the marker: hours = (now - marker) / 3600, correction = hours * drift.
struct DriftSinceMarker {
    double hours = 0.0;
    double correction_s = 0.0;
};
DriftSinceMarker drift_since_marker(double marker_s, double now_s, double drift_s_per_hour);

} // namespace stelor::output
