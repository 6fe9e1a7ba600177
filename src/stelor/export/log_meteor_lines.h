// The meteor lines of a night's log read back: the "Meteor #" line and the shower line after it,
// with the values the meteor data files do not hold (pixels, direction, velocity, peak score,
// shower, radiant distance, expected velocity, accuracy).
#pragma once

#include <cstddef>

namespace stelor::night_export {

struct LoggedMeteor {
    char time_text[16] = {};
    int number = 0;
    int frames = 0;
    int pixels = 0;
    double direction_deg = 0.0;
    double velocity_deg_per_s = -1.0; // negative: "vel=unknown"
    double snr = 0.0;
    bool has_shower = false; // a shower line followed
    char shower[8] = {};
    double brightest_mag = 0.0;
    double radiant_distance_deg = -1.0; // negative: sporadic
    double expected_velocity_deg_per_s = -1.0;
    double accuracy_arcmin = 0.0;
    bool taken = false; // matched to a data file
};

// Parses one "Meteor #" line (its degree signs as the byte 0xF8 or in UTF-8); false for any
// other line.
bool parse_meteor_line(const char* line, LoggedMeteor& m);

// Parses a shower line into `m`; false for any other line.
bool parse_shower_line(const char* line, LoggedMeteor& m);

} // namespace stelor::night_export
