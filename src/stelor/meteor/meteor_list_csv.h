// The night's plain meteor list "meteors.csv": a header row and one row per meteor with the
// values of its log lines, times in UTC as ISO 8601. Text only; the file is written by the output
// library. A value that is not known (a one-point meteor's velocity, the sky values without a
// calibration) is an empty field.
#pragma once

#include <cstddef>

#include "common/core/civil_time.h"

namespace stelor::meteor {

// Room for one row.
inline constexpr std::size_t csv_row_size = 512;

// The header row, ending in "\n".
const char* meteor_list_header();

// One meteor; NaN (and an empty shower, negative pixels) marks a value that is not known.
struct MeteorListRow {
    int number = 0;
    core::CivilDate date;                // UT date the seconds below count from
    double begin_s = 0.0;                // UT seconds after 0 h of `date` of the first point
    double end_s = 0.0;                  // and of the last point (may pass 86400)
    double duration_s = 0.0;             // end - begin + one field (0.02 s), as in the log line
    int frames = 0;                      // points
    double x_begin = 0.0, y_begin = 0.0; // normalised, as in the log line
    double x_end = 0.0, y_end = 0.0;
    int pixels = -1;                 // largest member count
    double direction_deg = 0.0;      // with the position angle offset
    double velocity_deg_per_s = 0.0; // angular velocity
    double snr = 0.0;                // peak score
    const char* shower = "";         // code, "SPO"
    double magnitude = 0.0;          // brightest
    double radiant_distance_deg = 0.0;
    double expected_velocity_deg_per_s = 0.0;
    double ra_begin_hours = 0.0, dec_begin_deg = 0.0; // fitted first position
    double ra_end_hours = 0.0, dec_end_deg = 0.0;     // fitted last position
    double accuracy_arcmin = 0.0;
};

// The UT date and the milliseconds after its 0 h of `ms` milliseconds after 0 h UT of `date` (any
// value; whole days carry into the date).
void utc_of_milliseconds(const core::CivilDate& date, long long ms, core::CivilDate& day,
                         long long& ms_of_day);

// "yyyy-mm-ddThh:mm:ss.sssZ" of `seconds` after 0 h UT of `date` (any value; whole days carry
// into the date). `size` at least 25.
void format_iso_utc(char* text, std::size_t size, const core::CivilDate& date, double seconds);

// Formats one row, ending in "\n". Returns the length, 0 when `size` is too small.
std::size_t format_meteor_list_row(char* text, std::size_t size, const MeteorListRow& row);

} // namespace stelor::meteor
