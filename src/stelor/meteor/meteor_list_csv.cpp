/*
 * Turns one meteor's values into a line of comma-separated text. A row's begin and end are seconds
 * counted from the same date; both are rounded to whole milliseconds and carried through the
 * calendar, so an end after midnight prints with the next day's date. The other values that may be
 * unknown are first formatted into small buffers, where an unknown one leaves an empty string, and
 * a single print then joins everything in the header's column order.
 */
#include "stelor/meteor/meteor_list_csv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace stelor::meteor {

namespace {

// A number with the given decimals, or nothing when it is not known.
void number_field(char* field, std::size_t size, double v, int decimals) {
    // Without this test a NaN would print as text such as "nan" instead of leaving the column
    // empty.
    if (std::isnan(v))
        field[0] = '\0';
    else
        std::snprintf(field, size, "%.*f", decimals, v);
}

// A text field quoted when it holds a comma, a quote or a line break.
void text_field(char* field, std::size_t size, const char* v) {
    if (std::strpbrk(v, ",\"\r\n") == nullptr) {
        std::snprintf(field, size, "%s", v);
        return;
    }
    std::size_t k = 0;
    if (k + 1 < size) field[k++] = '"';
    // One pass may write two characters, and the closing quote and the terminator must still fit.
    // With size 16 the last pass starts at k = 12 at most and ends at 14, so the quote goes to 14
    // and the terminator to 15. A longer text is cut, but a doubled quote is never split.
    for (const char* p = v; *p != '\0' && k + 3 < size; ++p) {
        if (*p == '"') field[k++] = '"';
        field[k++] = *p;
    }
    if (k + 1 < size) field[k++] = '"';
    field[k] = '\0';
}

} // namespace

// The 22 names must stay in step with the conversions in format_meteor_list_row.
const char* meteor_list_header() {
    return "number,begin_utc,end_utc,duration_s,frames,x_begin,y_begin,x_end,y_end,pixels,"
           "direction_deg,velocity_deg_s,snr,shower,magnitude,radiant_distance_deg,"
           "expected_velocity_deg_s,ra_begin_h,dec_begin_deg,ra_end_h,dec_end_deg,"
           "accuracy_arcmin\n";
}

void utc_of_milliseconds(const core::CivilDate& date, long long ms, core::CivilDate& day,
                         long long& ms_of_day) {
    day = date;
    while (ms < 0) {
        ms += 86400000LL;
        // Month and year step back before the month length is looked up, so that February gets the
        // length of the right year. For example, -1 ms on 1 March 2023 gives 28 February and
        // 86399999 ms.
        if (--day.day < 1) {
            if (--day.month < 1) {
                day.month = 12;
                --day.year;
            }
            day.day = core::month_length(day.month, day.year);
        }
    }
    while (ms >= 86400000LL) {
        ms -= 86400000LL;
        if (++day.day > core::month_length(day.month, day.year)) {
            day.day = 1;
            if (++day.month > 12) {
                day.month = 1;
                ++day.year;
            }
        }
    }
    ms_of_day = ms;
}

void format_iso_utc(char* text, std::size_t size, const core::CivilDate& date, double seconds) {
    core::CivilDate d;
    long long ms = 0;
    // Rounding comes before the split into fields, so a carry reaches the minute: 59.9996 s
    // becomes 60000 ms and prints as 00:01:00.000, not as second 60.
    utc_of_milliseconds(date, std::llround(seconds * 1000.0), d, ms);
    const int day = d.day, month = d.month, year = d.year;
    const int h = static_cast<int>(ms / 3600000), m = static_cast<int>(ms / 60000 % 60);
    const int s = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
    std::snprintf(text, size, "%04i-%02i-%02iT%02i:%02i:%02i.%03iZ", year, month, day, h, m, s,
                  milli);
}

std::size_t format_meteor_list_row(char* text, std::size_t size, const MeteorListRow& r) {
    char begin[32], end[32], shower[16], pixels[16];
    format_iso_utc(begin, sizeof begin, r.date, r.begin_s);
    format_iso_utc(end, sizeof end, r.date, r.end_s);
    text_field(shower, sizeof shower, r.shower);
    if (r.pixels < 0)
        pixels[0] = '\0';
    else
        std::snprintf(pixels, sizeof pixels, "%i", r.pixels);
    // These stand in column order, but number, times, frames, pixels and shower are inserted by
    // the print below; a new entry shifts the f[] indices there.
    const struct {
        double v;
        int decimals;
    } values[] = {{r.duration_s, 2},
                  {r.x_begin, 4},
                  {r.y_begin, 4},
                  {r.x_end, 4},
                  {r.y_end, 4},
                  {r.direction_deg, 1},
                  {r.velocity_deg_per_s, 2},
                  {r.snr, 1},
                  {r.magnitude, 2},
                  {r.radiant_distance_deg, 2},
                  {r.expected_velocity_deg_per_s, 2},
                  {r.ra_begin_hours, 5},
                  {r.dec_begin_deg, 4},
                  {r.ra_end_hours, 5},
                  {r.dec_end_deg, 4},
                  {r.accuracy_arcmin, 2}};
    constexpr int n = sizeof values / sizeof values[0];
    char f[n][32];
    for (int i = 0; i < n; ++i) number_field(f[i], sizeof f[i], values[i].v, values[i].decimals);
    const int length = std::snprintf(
        text, size, "%i,%s,%s,%s,%i,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n", r.number,
        begin, end, f[0], r.frames, f[1], f[2], f[3], f[4], pixels, f[5], f[6], f[7], shower, f[8],
        f[9], f[10], f[11], f[12], f[13], f[14], f[15]);
    // snprintf returns the length the whole row needs, so a cut row is detected here; the buffer
    // then still holds its beginning.
    if (length < 0 || static_cast<std::size_t>(length) >= size) return 0;
    return static_cast<std::size_t>(length);
}

} // namespace stelor::meteor
