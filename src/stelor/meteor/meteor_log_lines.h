// The log lines of an accepted meteor: the "Meteor #" line, the shower line and the meteor plot's
// warning. Texts contain the degree sign as the byte 0xF8 and end with a line feed.
#pragma once

#include <cstddef>

namespace stelor::meteor {

// Values of the "Meteor #" line.
struct MeteorLineValues {
    const char* time_text = ""; // first time text of the track
    int number = 0;
    double x0 = 0.0, y0 = 0.0; // normalised first point
    double x1 = 0.0, y1 = 0.0; // normalised last point
    int points = 1;
    double duration_s = 0.0; // last seconds - first seconds + 0.02
    int pixels = 0;          // largest member count
    double direction_deg = 0.0;
    double velocity_deg_per_s = 0.0;
    double snr = 0.0; // peak score
};

// Formats "%s Meteor #%i at (%5.3f,%5.3f)->(%5.3f,%5.3f) frames=..." for one point (with
// "frames=1 dur=0.02s", "dir~" and "vel=unknown") or more points, followed by "\n".
void format_meteor_line(char* text, std::size_t size, const MeteorLineValues& v);

// Values of the shower line.
struct ShowerLineValues {
    const char* shower = "SPO";
    double brightest_mag = 0.0;
    double radiant_distance_deg = 0.0;
    double expected_velocity_deg_per_s = 0.0;
    double begin_ra_hours = 0.0, begin_dec_deg = 0.0; // fitted first position
    double end_ra_hours = 0.0, end_dec_deg = 0.0;     // fitted last position
    double accuracy_deg = 0.0;                        // printed in arcminutes
};

// Formats the shower line (a sporadic one when the shower is "SPO"), followed by "\n".
void format_shower_line(char* text, std::size_t size, const ShowerLineValues& v);

// "%s WARNING: Could not update meteor plot!\n" with the current time text.
void format_meteor_plot_warning(char* text, std::size_t size, const char* time_text);

} // namespace stelor::meteor
