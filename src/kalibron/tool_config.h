// The tool's own settings file "kalibron.cfg": pairs of words (key, value), one pair a line,
// rewritten at the end of every completed run and read at start-up.
#pragma once

#include <string>
#include <string_view>

#include "common/core/message_sink.h"

namespace kalibron {

inline constexpr char tool_config_file_name[] = "kalibron.cfg";
inline constexpr int date_word_size = 32;

// What a settings file gave; each value only when its key was present with a usable value.
struct ToolConfigValues {
    bool has_centre_x = false, has_centre_y = false, has_radius = false;
    float centre_x_px = 0.0f, centre_y_px = 0.0f, radius_px = 0.0f;
    bool has_ra = false, has_dec = false;
    float ra_hours = 0.0f, dec_deg = 0.0f;
    bool has_tilt = false;
    int tilt_deg = 0;
    bool has_diameter = false;
    float diameter_deg = 0.0f;
    bool has_limiting_mag = false;
    float limiting_mag = 0.0f;
    bool has_noise_level = false;
    int noise_level = 0;
    bool has_site_code = false;
    int site_code = 0;
    bool has_observing_site = false;
    int observing_site = 0;
    // The reference date and time words as written ("2012/03/22", "22:05:00"), empty when absent.
    char date_word[date_word_size] = {};
    char time_word[date_word_size] = {};
};

// Parses a settings file's text. Keys are compared exactly, unknown keys are ignored and a
// repeated key overwrites. A value that is no number or lies outside its key's range (plate
// circle centre within +-10000 px, radius 1..10000 px, right ascension [0, 24) h, declination
// -90..90 deg, tilt 0..359 deg, field diameter 3..180 deg, limiting magnitude 2..8, noise level
// 0..254, ObservingSite >= 0) is ignored with a warning through the sink.
void parse_tool_config(std::string_view text, ToolConfigValues& values, core::MessageSink& sink);

// The values the tool writes at the end of a run.
struct ToolConfigOut {
    float centre_x_px = 0.0f, centre_y_px = 0.0f, radius_px = 0.0f;
    float ra_hours = 0.0f, dec_deg = 0.0f;
    int tilt_deg = 0;
    float diameter_deg = 0.0f;
    float limiting_mag = 0.0f;
    int noise_level = 0;
    float max_star_diameter_px = 0.0f, min_star_diameter_px = 0.0f;
    int site_code = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The 14 lines of the settings file.
std::string format_tool_config(const ToolConfigOut& out);

// Advances a field centre's right ascension from the instant of the settings file's date and
// time words to the image's instant: 24.066 sidereal hours per day of clock time (months
// counted as 30 days, years not compared). Words that do not give a valid instant
// (1991..2099, calendar and clock ranges) leave it as it is. In any case the result is reduced
// to [0, 24).
double advance_ra_hours(double ra_hours, const char* date_word, const char* time_word, int month,
                        int day, int hour, int minute, int second);

} // namespace kalibron
