// The texts of a flux file ("Stelor FLX 1.0"): the header of a new file, one row per minute and
// the closing line. The degree sign is the byte 0xF8.
#pragma once

#include <cstddef>

#include "stelor/flux/flux_records.h"

namespace stelor::flux {

// The separator under the column titles and at the end of the file: 81 '=' and a line feed.
extern const char flux_separator_line[];

// Room for the longest text: a header, or a row with 60 magnitudes.
inline constexpr std::size_t flux_text_capacity = 1024;

// The night's date of the header and the file name.
struct FluxDate {
    int year = 2000;
    int month = 1;
    int day = 1;
};

// The file name "%02i%02i_%s.flx" (month, day, code). False when it does not fit.
bool flux_file_name(char* name, std::size_t size, FluxDate date, const char* code);

// The header of a new file for the record. Returns the length, or 0 when it does not fit.
std::size_t format_flux_header(char* text, std::size_t size, const FluxRecord& record,
                               FluxDate date);

// What a row shows besides the record's own values.
struct FluxRowTime {
    int hour = 0;
    int minute = 0;
    double solar_longitude_deg = 0.0;
    double teff_s = 0.0; // effective observing time of the minute, seconds
    double lm = 0.0;     // stellar limiting magnitude, 0 when unknown
};

// The row of the record for a minute whose ECA is closed: all columns with the listed meteor
// magnitudes, or the dashed row (time, solar longitude, Teff, LM, altitude, count) for a shower
// whose radiant is at or below the horizon. Returns the length, or 0 when it does not fit.
std::size_t format_flux_row(char* text, std::size_t size, const FluxRecord& record,
                            const FluxRowTime& row);

} // namespace stelor::flux
