/*
 * Reads the meteor shower list line by line and hands the showers active on the observing night to
 * a table. read_shower_list fixes the night's date and sidereal time first, because
 * take_shower_line needs them, and then passes the lines through a ShowerListReading that carries
 * the line number and the first error. Once that error is set, further lines are refused. A line
 * is split and checked in full before its activity is tested, so a corrupt entry stops the reading
 * even when its shower is out of season.
 */
#include "stelor/ephem/shower_list.h"

#include "common/core/civil_time.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/astro/local_sidereal_time.h"
#include "common/platform/data_files.h"

namespace stelor::ephem {

namespace {

// The columns in order: code, name, begin, end and maximum dates, right ascension, declination,
// their two drifts, diameter, velocity and population index.
constexpr int kFieldCount = 12;

// Carriage return counts as blank, so lines ending in CR LF split like those ending in LF.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One whitespace-separated field, copied and terminated.
struct Field {
    char text[max_shower_line_length + 1] = {};
    bool present = false; // present and free of zero bytes
};

// Splits the line into up to kFieldCount fields; returns true when text follows the last one.
bool split_fields(const char* line, std::size_t length, Field (&fields)[kFieldCount]) {
    std::size_t i = 0;
    for (int f = 0; f < kFieldCount; ++f) {
        while (i < length && is_blank(line[i])) ++i;
        // On a short line the remaining fields keep present = false, which makes their checks in
        // parse_shower_line fail.
        if (i >= length) return false;
        std::size_t start = i;
        while (i < length && !is_blank(line[i])) ++i;
        std::size_t n = i - start;
        if (n > max_shower_line_length) n = max_shower_line_length;
        std::memcpy(fields[f].text, line + start, n);
        fields[f].text[n] = '\0';
        // strlen stops at an embedded zero byte and then differs from n, so a field cut short by
        // one is treated as absent instead of being read up to that byte.
        fields[f].present = std::strlen(fields[f].text) == n;
    }
    while (i < length && is_blank(line[i])) ++i;
    return i < length;
}

bool read_double(const Field& f, double& value) {
    if (!f.present) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(f.text, &end);
    // The number has to fill the whole field, so "1.5x" fails. strtod also accepts "inf" and
    // "nan", which isfinite turns away.
    return end != f.text && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

bool read_int(const Field& f, int& value) {
    if (!f.present) return false;
    const char* p = f.text;
    if (*p == '+' || *p == '-') ++p;
    if (*p == '\0') return false;
    // strtol alone would read "12.5" as 12, so anything but digits after the optional sign is
    // refused first.
    for (const char* q = p; *q != '\0'; ++q)
        if (*q < '0' || *q > '9') return false;
    errno = 0;
    const long v = std::strtol(f.text, nullptr, 10);
    // The bounds make the conversion to int below exact; ERANGE covers values that do not even fit
    // a long.
    if (errno == ERANGE || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

// "month/day" with one to four digits on each side.
bool read_month_day(const Field& f, int& month, int& day) {
    if (!f.present) return false;
    const char* p = f.text;
    int values[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            // Four digits keep the value at 9999 or less, so the accumulation cannot overflow.
            if (++digits > 4) return false;
            values[part] = values[part] * 10 + (*p - '0');
            ++p;
        }
        if (digits == 0) return false;
        if (part == 0) {
            if (*p != '/') return false;
            ++p;
        }
    }
    if (*p != '\0') return false;
    month = values[0];
    day = values[1];
    return true;
}

// The year 2001 serves only to test that the date exists; February 29 passes because day_of_year
// accepts it in common years too.
bool valid_month_day(const Field& f, int& month, int& day) {
    return read_month_day(f, month, day) && day_of_year(month, day, 2001) > 0;
}

} // namespace

// Counts from 1 and returns -1 for a date that does not exist. February 29 in a common year gives
// 31 + 29 = 60, the same number as March 1; in a leap year March 1 is 61.
int day_of_year(int month, int day, int year) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
    if (day > core::month_length(month, 2001) && !(month == 2 && day == 29)) return -1;
    int n = day;
    for (int m = 1; m < month; ++m) n += core::month_length(m, year);
    return n;
}

// The '!' counts only in the first column; after leading blanks it is data. An empty line is a
// comment as well.
bool is_shower_comment(const char* line, std::size_t length) {
    if (length > 0 && line[0] == '!') return true;
    for (std::size_t i = 0; i < length; ++i)
        if (!is_blank(line[i])) return false;
    return true;
}

// The checks run to the end without an early return and a later failure overwrites an earlier one,
// so the result names the last check that failed. A line with fewer than twelve fields therefore
// reports the population index. On an error out may be partly filled.
int parse_shower_line(const char* line, std::size_t length, ShowerLine& out) {
    out = ShowerLine{};
    Field f[kFieldCount];
    // An overlong line is not split at all, which leaves its fields absent.
    const bool trailing = length > max_shower_line_length || split_fields(line, length, f);
    int error = shower_line_ok;

    const bool dates = valid_month_day(f[2], out.begin_month, out.begin_day) &&
                       valid_month_day(f[3], out.end_month, out.end_day) &&
                       valid_month_day(f[4], out.max_month, out.max_day);
    if (!dates) error = shower_line_bad_activity;

    if (f[0].present && std::strlen(f[0].text) == 3)
        std::memcpy(out.code, f[0].text, 4);
    else
        error = shower_line_bad_code;
    if (f[1].present) {
        // A name that is too long is cut, not refused, and one with a zero byte leaves out.name
        // empty without an error.
        const std::size_t n = strnlen(f[1].text, max_shower_name_length);
        std::memcpy(out.name, f[1].text, n);
        out.name[n] = '\0';
    }

    // The right ascension range is half open: 0 is valid, 360 is refused.
    if (!read_double(f[5], out.ra_deg) || !read_double(f[6], out.dec_deg) ||
        !(out.ra_deg >= 0.0 && out.ra_deg < 360.0) ||
        !(out.dec_deg >= -90.0 && out.dec_deg <= 90.0))
        error = shower_line_bad_radiant;

    if (!read_double(f[7], out.drift_ra_deg_per_day) ||
        !read_double(f[8], out.drift_dec_deg_per_day) ||
        !(out.drift_ra_deg_per_day >= -1.5 && out.drift_ra_deg_per_day <= 6.0) ||
        !(out.drift_dec_deg_per_day >= -2.5 && out.drift_dec_deg_per_day <= 2.5))
        error = shower_line_bad_drift;

    if (!read_int(f[9], out.diameter_deg) || out.diameter_deg < 0 || out.diameter_deg > 20)
        error = shower_line_bad_diameter;

    if (!read_int(f[10], out.velocity_km_s) || out.velocity_km_s < 12 || out.velocity_km_s > 72)
        error = shower_line_bad_velocity;

    // Text after the twelfth field is reported under this last column, for want of a code of its
    // own.
    if (!read_double(f[11], out.population_index) ||
        !(out.population_index >= 1.5 && out.population_index <= 4.0) || trailing)
        error = shower_line_bad_population;
    return error;
}

// True means that the line was consumed, even if it added no shower; false tells the caller to
// stop.
bool take_shower_line(ShowerListReading& reading, const ShowerNight& night, const char* line,
                      std::size_t length) {
    if (reading.error != shower_line_ok) return false;
    // Comments and blank lines are counted too, so that the reported number matches the line in
    // the file.
    ++reading.line_number;
    const bool overlong = length > max_shower_line_length;
    const std::size_t kept = overlong ? max_shower_line_length : length;
    // An overlong line starting with '!' is still a comment. One whose kept part is blank is not,
    // since the rest of it has not been looked at.
    if ((kept > 0 && line[0] == '!') || (!overlong && is_shower_comment(line, kept))) return true;
    ShowerLine s;
    // Text beyond the longest line counts as text after the last field.
    const int error = overlong ? int{shower_line_bad_population} : parse_shower_line(line, kept, s);
    // Showers added from earlier lines stay in the table here; read_shower_list drops them by
    // resetting the count.
    if (error != shower_line_ok) {
        reading.error = error;
        reading.error_line = reading.line_number;
        return false;
    }
    const int year = night.date.year;
    const int begin = day_of_year(s.begin_month, s.begin_day, year);
    const int end = day_of_year(s.end_month, s.end_day, year);
    // A code already in the table is skipped, so the first active entry of a code wins. The
    // duplicate has still passed the checks above.
    if (has_shower(*reading.table, s.code) || !is_active_on(night.day_number, begin, end))
        return true;
    ShowerForNight shower;
    shower.code = s.code;
    shower.name = s.name;
    shower.radiant =
        drift_radiant(s.ra_deg, s.dec_deg, s.drift_ra_deg_per_day, s.drift_dec_deg_per_day,
                      night.day_number, day_of_year(s.max_month, s.max_day, year));
    shower.diameter_deg = s.diameter_deg;
    shower.velocity_km_s = s.velocity_km_s;
    shower.population_index = s.population_index;
    add_active_shower(*reading.table, shower, night.lat_deg, night.sidereal_time_0h_hours);
    return true;
}

// Does for a text in memory what the loop in read_shower_list does for a file. An empty text
// succeeds unless the reading already holds an error.
bool take_shower_list_text(ShowerListReading& reading, const ShowerNight& night, const char* text,
                           std::size_t size) {
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start;
        while (end < size && text[end] != '\n') ++end;
        if (!take_shower_line(reading, night, text + start, end - start)) return false;
        // Stepping over the newline means that a final one adds no empty line, while a last line
        // without one is still taken.
        start = end + 1;
    }
    return reading.error == shower_line_ok;
}

void report_shower_list_error(int error, int line_number, core::MessageSink& sink) {
    static const char* const kMessages[] = {
        "       Invalid activity range (line %i)!\n",
        "       Invalid meteor shower code (line %i)!\n",
        "       Invalid radiant coordinates (line %i)!\n",
        "       Invalid radiant drift (line %i)!\n",
        "       Invalid radiant diameter (line %i)!\n",
        "       Invalid geocentric velocity (line %i)!\n",
        "       Invalid population index (line %i)!\n",
    };
    sink.message("\nERROR: The meteor shower list 'stelor.shw' is corrupt!\n");
    // Keeps the index into kMessages in range; for other codes only the general message is sent.
    if (error < 1 || error > 7) return;
    char text[100];
    std::snprintf(text, sizeof text, kMessages[error - 1], line_number);
    sink.message(text);
}

// Everything is derived from the shifted date: July 31 at 20 h with the correction on gives the
// day number and sidereal time of August 1.
ShowerNight make_shower_night(core::CivilDate today, double time_hours, bool date_correction,
                              double lat_deg, double lon_deg) {
    ShowerNight night;
    night.date = shower_night_date(today, time_hours, date_correction);
    night.day_number = day_of_year(night.date.month, night.date.day, night.date.year);
    night.lat_deg = lat_deg;
    night.sidereal_time_0h_hours = astro::local_sidereal_time_0h(
        night.date.day, night.date.month, night.date.year, static_cast<float>(lon_deg));
    return night;
}

bool read_shower_list(const char* directory, core::CivilDate today, double time_hours,
                      bool date_correction, astro::Plate& plate, ActiveShowerTable& showers,
                      core::MessageSink& sink) {
    // Cleared before anything can fail, so that a file that does not open leaves an empty table
    // and not the showers of an earlier call.
    showers.count = 0;
    sink.message("Reading meteor shower list ... ");
    const platform::DataPlaces places = platform::data_places(directory);
    char path[1024];
    // Stays empty when the file was found, so the message for a failed open then lists no places.
    char places_text[1100] = "";
    if (!platform::find_data_file(places, "stelor.shw", path, sizeof path))
        platform::missing_places_text(places, places_text, sizeof places_text);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        char line[1300];
        std::snprintf(line, sizeof line,
                      "\nERROR: Could not open meteor shower list 'stelor.shw' for read%s!\n",
                      places_text);
        sink.message(line);
        return false;
    }
    const ShowerNight night = make_shower_night(today, time_hours, date_correction,
                                                plate.latitude_deg, plate.longitude_deg);
    // Stored before the list is parsed, so the plate keeps the new sidereal time and date even
    // when the list is refused.
    plate.sidereal_time_0h_hours = static_cast<float>(night.sidereal_time_0h_hours);
    plate.sidereal_time_0h_date = night.date;

    ShowerListReading reading;
    reading.table = &showers;
    char line[max_shower_line_length + 1];
    std::size_t length = 0; // full length of the current line
    bool pending = false;
    for (int c = std::getc(file);; c = std::getc(file)) {
        if (c == EOF || c == '\n') {
            // Without pending, a file ending in a newline would yield one more, empty line.
            if (c == EOF && !pending) break;
            if (!take_shower_line(reading, night, line, length)) break;
            length = 0;
            pending = false;
            if (c == EOF) break;
            continue;
        }
        // length saturates at one more than the buffer holds; take_shower_line reads that as
        // overlong and uses only the stored characters.
        if (length < max_shower_line_length) line[length] = static_cast<char>(c);
        // Keep counting past the buffer so that an overlong line is recognised as such.
        if (length <= max_shower_line_length) ++length;
        pending = true;
    }
    std::fclose(file);
    if (reading.error != shower_line_ok) {
        showers.count = 0;
        report_shower_list_error(reading.error, reading.error_line, sink);
        return false;
    }
    sink.message("ok!\n");
    report_active_showers(showers, night.date, sink);
    return true;
}

} // namespace stelor::ephem
