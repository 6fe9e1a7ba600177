/*
 * Turns one fixed-column text line into a star entry and an entry into a 20-byte binary record.
 * Parsing takes digits from set columns, checks form and range, and fills the entry only when
 * everything has passed. Encoding checks no ranges itself and relies on those checks, except that
 * it keeps right ascension below 24 hours. There is no shared state, so lines can be handled in
 * any order.
 */
#include "star_list_line.h"

#include <bit>
#include <cmath>

namespace starlist {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads `count` decimal digits at `pos` of `text`.
bool read_digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    // Too short a text fails before value is touched; a non-digit further on leaves it partly
    // built, so callers must ignore it on failure.
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!is_digit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Reads a right-aligned fixed-point number such as " -1.44", "00.03" or "-0.00": optional
// leading blanks, an optional sign, digits with one decimal point, nothing after them.
bool read_fixed(std::string_view field, double& value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    double number = 0;
    double scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '.' && !point) {
            point = true;
            scale = 1;
        } else if (is_digit(c)) {
            // Digits are gathered as a whole number and divided once at the end: "-1.44" gives 144
            // with scale 100, hence -1.44. This avoids adding up rounding errors digit by digit.
            number = number * 10 + (c - '0');
            if (point) scale *= 10;
            ++digits;
        } else {
            return false;
        }
    }
    // The scale reaches 10 only with a digit after the point, so "5" and "5." are refused while
    // ".5" is accepted.
    if (digits == 0 || !point || scale < 10) return false;
    value = (negative ? -number : number) / scale;
    return true;
}

// Shifting out single bytes gives little-endian output whatever the byte order of the host.
void put_u32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

void put_float(std::uint8_t* out, float v) {
    put_u32(out, std::bit_cast<std::uint32_t>(v));
}

} // namespace

bool parse_star_list_line(std::string_view line, StarListEntry& entry) {
    // The length check comes first because the fixed indexes and substr calls below rely on it;
    // columns up to 57 exist from here on.
    if (line.size() < 58 || line[0] == '#') return false;

    int ra_h = 0, ra_m = 0, ra_s = 0, ra_cs = 0;
    if (!read_digits(line, 0, 2, ra_h) || !read_digits(line, 2, 2, ra_m) ||
        !read_digits(line, 4, 2, ra_s) || line[6] != '.' || !read_digits(line, 7, 2, ra_cs))
        return false;
    // The list writes a few positions rounded up to 60.00 seconds; those are the next minute.
    if (ra_h > 23 || ra_m > 59 || ra_s * 100 + ra_cs > 6000) return false;

    // The sign is kept apart from the degrees, since "-00" read as an integer would lose it and
    // put the star north of the equator.
    const char sign = line[10];
    int dec_d = 0, dec_m = 0, dec_s = 0, dec_ds = 0;
    if ((sign != '+' && sign != '-') || !read_digits(line, 11, 2, dec_d) ||
        !read_digits(line, 13, 2, dec_m) || !read_digits(line, 15, 2, dec_s) || line[17] != '.' ||
        !read_digits(line, 18, 1, dec_ds))
        return false;
    // Seconds are compared in tenths, so 60.0 is 600 and still passes.
    if (dec_m > 59 || dec_s * 10 + dec_ds > 600) return false;
    const double dec_abs = dec_d + dec_m / 60.0 + (dec_s + dec_ds / 10.0) / 3600.0;
    // The whole sum is tested, so 90 degrees passes only with zero minutes and seconds.
    if (dec_abs > 90.0) return false;

    double v_mag = 0, b_v = 0;
    if (!read_fixed(line.substr(45, 6), v_mag) || !read_fixed(line.substr(51, 5), b_v))
        return false;
    if (v_mag < -2.0 || v_mag > 20.0 || b_v < -1.0 || b_v > 6.0) return false;

    // "235960.00" passes the checks and gives about 24 hours here; encode_catalog_record brings
    // that below 24.
    entry.ra_hours = ra_h + ra_m / 60.0 + (ra_s + ra_cs / 100.0) / 3600.0;
    entry.dec_deg = sign == '-' ? -dec_abs : dec_abs;
    entry.v_mag = static_cast<float>(v_mag);
    entry.b_v = static_cast<float>(b_v);
    return true;
}

void encode_catalog_record(std::int32_t number, const StarListEntry& entry,
                           std::uint8_t (&record)[kCatalogRecordBytes]) {
    put_u32(record, static_cast<std::uint32_t>(number));
    put_float(record + 4, entry.v_mag);
    // A right ascension a fraction of a second below 24 h would round up to 24.0f.
    float ra_hours = static_cast<float>(entry.ra_hours);
    // The replacement is the largest float below 24, about 23.999998, so the star moves by a tiny
    // fraction of a second instead of leaving the range.
    if (ra_hours >= 24.0f) ra_hours = std::nextafter(24.0f, 0.0f);
    put_float(record + 8, ra_hours);
    put_float(record + 12, static_cast<float>(entry.dec_deg));
    put_float(record + 16, entry.b_v);
}

} // namespace starlist
