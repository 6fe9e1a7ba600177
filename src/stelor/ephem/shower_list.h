// The meteor shower list "stelor.shw": one shower per line with twelve whitespace-separated fields
// (code, name, begin, end and maximum of activity as month/day, radiant right ascension and
// declination at maximum in degrees, daily drift in right ascension and declination in degrees
// per day, radiant diameter in degrees, geocentric velocity in km/s, population index); lines
// starting with "!" are comments.
#pragma once

#include <cstddef>

#include "common/astro/plate.h"
#include "common/core/message_sink.h"
#include "stelor/ephem/active_showers.h"
#include "stelor/ephem/radiant.h"

namespace stelor::ephem {

// Longest line of the list, without its line feed.
inline constexpr std::size_t max_shower_line_length = 255;

// Line errors, numbered as the corrupt-list messages report them; when several checks of a line
// fail the highest number is reported.
enum ShowerLineError {
    shower_line_ok = 0,
    shower_line_bad_activity = 1,   // begin, end or maximum is no valid month/day
    shower_line_bad_code = 2,       // the code is not exactly 3 characters
    shower_line_bad_radiant = 3,    // 0 <= RA < 360, -90 <= Dec <= 90
    shower_line_bad_drift = 4,      // -1.5..6 in RA, -2.5..2.5 in Dec (degrees per day)
    shower_line_bad_diameter = 5,   // integer 0..20
    shower_line_bad_velocity = 6,   // integer 12..72
    shower_line_bad_population = 7, // 1.5..4.0; also text after the twelfth field
};

// One parsed shower line.
struct ShowerLine {
    char code[4] = {};
    char name[max_shower_name_length + 1] = {};
    int begin_month = 0, begin_day = 0;
    int end_month = 0, end_day = 0;
    int max_month = 0, max_day = 0;
    double ra_deg = 0.0;
    double dec_deg = 0.0;
    double drift_ra_deg_per_day = 0.0;
    double drift_dec_deg_per_day = 0.0;
    int diameter_deg = 0;
    int velocity_km_s = 0;
    double population_index = 0.0;
};

// Day of the year 1..366 of a date, or -1 when the date is invalid: months 1..12, days 1..31 not
// beyond the month's length (February 29 valid in every year); one day is added after February in
// years divisible by 4 (no century rule).
int day_of_year(int month, int day, int year);

// True when the line (length characters, no line feed) is a comment or holds only blanks.
bool is_shower_comment(const char* line, std::size_t length);

// Parses the twelve fields of a shower line of length characters and runs every check; returns
// the highest failing check (shower_line_ok when all pass). A field that is missing or is not a
// number fails its own check.
int parse_shower_line(const char* line, std::size_t length, ShowerLine& out);

// What the night's selection needs: day number, latitude and sidereal time at 0h UT.
struct ShowerNight {
    core::CivilDate date;
    int day_number = 1;
    double lat_deg = 0.0;
    double sidereal_time_0h_hours = 0.0;
};

// The state of reading the list line by line.
struct ShowerListReading {
    ActiveShowerTable* table = nullptr;
    int line_number = 0;
    int error = shower_line_ok;
    int error_line = 0;
};

// Takes the next line of the list: a comment is skipped; a valid shower active on the night whose
// code is not yet in the table is added (when its radiant culminates above the horizon and the
// table has room). length is the line's full length without its line feed; a line longer than
// max_shower_line_length characters is a shower line with text beyond its fields. Returns false
// once a line has an error (reading ends there).
bool take_shower_line(ShowerListReading& reading, const ShowerNight& night, const char* line,
                      std::size_t length);

// Reads a whole list held in memory (lines separated by line feeds), as take_shower_line.
bool take_shower_list_text(ShowerListReading& reading, const ShowerNight& night, const char* text,
                           std::size_t size);

// Reports a corrupt list: the heading and the message of the line's error.
void report_shower_list_error(int error, int line_number, core::MessageSink& sink);

// The night for the selection: the night's date from today's date and time of day (hours), the
// local sidereal time at 0h UT of that date at longitude lon_deg, and its day number.
ShowerNight make_shower_night(core::CivilDate today, double time_hours, bool date_correction,
                              double lat_deg, double lon_deg);

// Reads "stelor.shw" of directory (or of the installed data folder when directory lacks it) and
// fills showers with the showers active on the night of today (the calendar date, UT, at the time
// of day time_hours; the date correction as configured) at the plate's site; stores the local
// sidereal time at 0h UT of the night's date in plate.sidereal_time_0h_hours and that date in
// plate.sidereal_time_0h_date. Reports progress, the table of active showers or the error through
// sink; returns false when the file is missing or corrupt (the table is then empty).
bool read_shower_list(const char* directory, core::CivilDate today, double time_hours,
                      bool date_correction, astro::Plate& plate, ActiveShowerTable& showers,
                      core::MessageSink& sink);

} // namespace stelor::ephem
