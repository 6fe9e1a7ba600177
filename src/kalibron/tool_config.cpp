/*
 * Reads the settings words into ToolConfigValues, writes a run's values back as text, and moves a
 * right ascension from the stored instant to an image's. Parsing pairs words by their order alone,
 * so line ends carry no meaning, and an accepted number sets its has_ flag. The date and time
 * words are stored unchecked and judged later in advance_ra_hours, which reads them by fixed
 * positions. Those positions match the widths format_tool_config writes, so the two must be
 * changed together.
 */
#include "kalibron/tool_config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/message_report.h"
#include "kalibron/words.h"

namespace kalibron {

namespace {

// The views are not terminated, so the length goes along as the precision of %.*s; capping it at
// 40 characters keeps one huge word from flooding the message.
void ignored(core::MessageSink& sink, std::string_view key, std::string_view value) {
    core::report(sink, "WARNING: Invalid value '%.*s' of '%.*s' in 'kalibron.cfg' ignored!\n",
                 static_cast<int>(std::min<std::size_t>(value.size(), 40)), value.data(),
                 static_cast<int>(std::min<std::size_t>(key.size(), 40)), key.data());
}

// Compares in double before narrowing and leaves `out` untouched on failure. The plain comparisons
// rely on parse_float refusing NaN, for which each of them would be false and the value would
// pass.
bool float_in(std::string_view word, double low, double high, bool high_included, float& out) {
    double v = 0.0;
    if (!parse_float(word, v) || v < low || v > high || (!high_included && v >= high)) return false;
    out = static_cast<float>(v);
    return true;
}

bool int_in(std::string_view word, long low, long high, int& out) {
    long v = 0;
    if (!parse_int(word, v) || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

void keep_word(std::string_view word, char (&out)[date_word_size]) {
    const std::size_t n = std::min(word.size(), sizeof out - 1);
    std::memcpy(out, word.data(), n);
    out[n] = '\0';
}

// The integer at `position` of a word (as the C library reads a piece of it); 0 beyond its end.
int piece(const char* word, std::size_t position, std::size_t length) {
    // Without this test word + position could point past the terminator. A time word "22:05" has 5
    // characters, so its seconds at position 6 read as 0.
    if (std::strlen(word) <= position) return 0;
    char buffer[date_word_size] = {};
    std::strncpy(buffer, word + position, std::min<std::size_t>(length, sizeof buffer - 1));
    return std::atoi(buffer);
}

} // namespace

void parse_tool_config(std::string_view text, ToolConfigValues& v, core::MessageSink& sink) {
    WordCursor words(text);
    while (!words.at_end()) {
        const std::string_view key = words.next();
        const std::string_view value = words.next();
        bool ok = true;
        if (key == "CenterOfFieldOfViewX") {
            // One assignment sets both the has_ flag and `ok`. A bad repeat of a key therefore
            // clears the flag while the earlier number stays in its field, so readers must go by
            // the flag.
            ok = v.has_centre_x = float_in(value, -10000, 10000, true, v.centre_x_px);
        } else if (key == "CenterOfFieldOfViewY") {
            ok = v.has_centre_y = float_in(value, -10000, 10000, true, v.centre_y_px);
        } else if (key == "CenterOfFieldOfViewR") {
            ok = v.has_radius = float_in(value, 1, 10000, true, v.radius_px);
        } else if (key == "CenterOfFieldOfViewRightAscension") {
            // 24 is excluded because it is the same direction as 0.
            ok = v.has_ra = float_in(value, 0, 24, false, v.ra_hours);
        } else if (key == "CenterOfFieldOfViewDeclination") {
            ok = v.has_dec = float_in(value, -90, 90, true, v.dec_deg);
        } else if (key == "TiltOfFieldOfView") {
            ok = v.has_tilt = int_in(value, 0, 359, v.tilt_deg);
        } else if (key == "DiameterOfFieldOfView") {
            ok = v.has_diameter = float_in(value, 3, 180, true, v.diameter_deg);
        } else if (key == "LimitingMagnitude") {
            ok = v.has_limiting_mag = float_in(value, 2, 8, true, v.limiting_mag);
        } else if (key == "NoiseLevel") {
            ok = v.has_noise_level = int_in(value, 0, 254, v.noise_level);
        } else if (key == "SiteCode") {
            ok = v.has_site_code = int_in(value, -2147483647L - 1, 2147483647L, v.site_code);
        } else if (key == "ObservingSite") {
            ok = v.has_observing_site = int_in(value, 0, 2147483647L, v.observing_site);
        } else if (key == "ReferenceDate") {
            keep_word(value, v.date_word);
        } else if (key == "ReferenceTime") {
            keep_word(value, v.time_word);
        }
        // An unknown key leaves `ok` true, so the MaxStarDiameter and MinStarDiameter lines that
        // format_tool_config writes pass here without a warning.
        if (!ok) ignored(sink, key, value);
    }
}

std::string format_tool_config(const ToolConfigOut& o) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "CenterOfFieldOfViewX %.0f\n"
                  "CenterOfFieldOfViewY %.0f\n"
                  "CenterOfFieldOfViewR %.0f\n"
                  "CenterOfFieldOfViewRightAscension %.3f\n"
                  "CenterOfFieldOfViewDeclination %.3f\n"
                  "TiltOfFieldOfView %i\n"
                  "DiameterOfFieldOfView %.1f\n"
                  "LimitingMagnitude %.1f\n"
                  "NoiseLevel %i\n"
                  "MaxStarDiameter %.1f\n"
                  "MinStarDiameter %.1f\n"
                  "SiteCode %i\n"
                  "ReferenceDate %4i/%02i/%02i\n"
                  "ReferenceTime %02i:%02i:%02i\n",
                  static_cast<double>(o.centre_x_px), static_cast<double>(o.centre_y_px),
                  static_cast<double>(o.radius_px), static_cast<double>(o.ra_hours),
                  static_cast<double>(o.dec_deg), o.tilt_deg, static_cast<double>(o.diameter_deg),
                  static_cast<double>(o.limiting_mag), o.noise_level,
                  static_cast<double>(o.max_star_diameter_px),
                  static_cast<double>(o.min_star_diameter_px), o.site_code, o.year, o.month, o.day,
                  o.hour, o.minute, o.second);
    return text;
}

double advance_ra_hours(double ra_hours, const char* date_word, const char* time_word, int month,
                        int day, int hour, int minute, int second) {
    if (date_word[0] != '\0' && time_word[0] != '\0') {
        const int y0 = piece(date_word, 0, 4), mo0 = piece(date_word, 5, 2),
                  d0 = piece(date_word, 8, date_word_size);
        const int h0 = piece(time_word, 0, 2), mi0 = piece(time_word, 3, 2),
                  s0 = piece(time_word, 6, date_word_size);
        if (y0 >= 1991 && y0 <= 2099 && mo0 >= 1 && mo0 <= 12 && d0 >= 1 && d0 <= 31 && h0 >= 0 &&
            h0 <= 23 && mi0 >= 0 && mi0 <= 59 && s0 >= 0 && s0 <= 59) {
            // The differences are signed and need no borrowing: from 22:05 on the 22nd to 01:05 on
            // the 23rd gives 1 - 21/24 = 0.125 day, which adds 3.008 hours.
            ra_hours += ((month - mo0) * 30.0 + (day - d0) + (hour - h0) / 24.0 +
                         (minute - mi0) / 1440.0 + (second - s0) / 86400.0) *
                        24.066;
        }
    }
    // floor, unlike truncation, also lifts negative values: -1.5 becomes -1.5 + 24 = 22.5.
    return ra_hours - 24.0 * std::floor(ra_hours / 24.0);
}

} // namespace kalibron
