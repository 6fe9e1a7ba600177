/*
 * Turns run and meteor values into fixed-width dBase III bytes and checks an existing table's head
 * against the same layout. Two constant field arrays drive both directions: the empty table's
 * descriptors are written from them, the check compares against them, and the record formatters
 * take offset and width from them. The formatters address fields by plain index, so reordering an
 * array means changing those indexes too. Each record is blanked first and then filled; the blank
 * left in byte 0 is the flag of a record not deleted. No state is kept, and callers own the
 * buffers.
 */
#include "stelor/output/posdat_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace stelor::output {

namespace {

// Offsets start at 1 because byte 0 is the deletion flag. Each offset is the one before plus its
// length, and the last field must end at the record length: 48 + 3 = 51.
constexpr PosDatField header_fields[posdat_header_fields] = {
    {"ID", 'C', 1, 3, 0},       {"YEAR", 'N', 4, 4, 0},     {"MONTH", 'N', 8, 2, 0},
    {"DAY", 'C', 10, 5, 0},     {"OBSCODE", 'C', 15, 5, 0}, {"SITECODE", 'N', 20, 5, 0},
    {"METHOD", 'C', 25, 11, 0}, {"MAP", 'C', 36, 5, 0},     {"LM", 'N', 41, 4, 1},
    {"RACEN", 'N', 45, 3, 0},   {"DECCEN", 'N', 48, 3, 0},
};

// The same packing rule holds here: 47 + 4 = 51. The type letter only goes into the descriptor;
// the number writer looks at length and decimals, so VEL can be a text field and still get
// right-aligned digits.
constexpr PosDatField data_fields[posdat_data_fields] = {
    {"REF_NO", 'N', 1, 4, 0}, {"HOUR", 'N', 5, 2, 0},    {"MIN", 'N', 7, 2, 0},
    {"SEC", 'N', 9, 2, 0},    {"MAG", 'N', 11, 4, 1},    {"VEL", 'C', 15, 2, 0},
    {"TYPE", 'C', 17, 2, 0},  {"RABEG", 'N', 19, 6, 2},  {"DECBEG", 'N', 25, 6, 2},
    {"RAEND", 'N', 31, 6, 2}, {"DECEND", 'N', 37, 6, 2}, {"ACC", 'N', 43, 1, 0},
    {"ID", 'C', 44, 3, 0},    {"REM", 'C', 47, 4, 0},
};

constexpr double rad_to_deg = 180.0 / 3.14159265358979323846;

// Whole degrees rounded half up.
double whole_degrees(double rad) {
    // Half goes up for negative angles too: -10.5 degrees becomes -10, where std::round would give
    // -11.
    return std::floor(rad * rad_to_deg + 0.5);
}

void put_field_text(char* record, PosDatTable table, int index, const char* text) {
    int count = 0;
    put_text(record + posdat_fields(table, count)[index].offset,
             posdat_fields(table, count)[index].length, text);
}

void put_field_number(char* record, PosDatTable table, int index, double v) {
    int count = 0;
    const PosDatField& f = posdat_fields(table, count)[index];
    put_number(record + f.offset, f.length, f.decimals, v);
}

// Two characters of the time text from position `from` (blanks when the text is shorter).
void put_time_part(char* record, int index, const char* time_text, std::size_t from) {
    char part[3] = {' ', ' ', '\0'};
    const std::size_t n = std::strlen(time_text);
    for (std::size_t i = 0; i < 2; ++i) {
        // The test is made for each character, so a text ending inside the pair keeps its first
        // digit and a blank.
        if (from + i < n) part[i] = time_text[from + i];
    }
    put_field_text(record, PosDatTable::data, index, part);
}

int identifier_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    // 26 puts '0' after 'Z' in the counting order, so one position has 27 values.
    return 26; // '0' and anything else
}

char identifier_char(int v) {
    return v == 26 ? '0' : static_cast<char>('A' + v);
}

} // namespace

const PosDatField* posdat_fields(PosDatTable table, int& count) {
    if (table == PosDatTable::header) {
        count = posdat_header_fields;
        return header_fields;
    }
    count = posdat_data_fields;
    return data_fields;
}

int posdat_header_length(PosDatTable table) {
    return table == PosDatTable::header ? posdat_header_table_length : posdat_data_table_length;
}

std::uint32_t read_u32_le(const std::uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a plain int shifted by 24 could run into
    // the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void write_u32_le(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void write_u16_le(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::size_t build_empty_table(PosDatTable table, const core::CivilDate& updated, std::uint8_t* out,
                              std::size_t size) {
    const int length = posdat_header_length(table);
    // The extra byte is for the end mark after the header. Nothing is written when the buffer is
    // too small.
    if (size < static_cast<std::size_t>(length) + 1) return 0;
    // Zeroing first supplies the NUL padding of the 11-byte names and the reserved bytes, which
    // are not written again below.
    std::memset(out, 0, static_cast<std::size_t>(length) + 1);
    out[0] = 3;
    // One byte holds the years since 1900, so 2024 is stored as 124.
    out[1] = static_cast<std::uint8_t>(updated.year - 1900);
    out[2] = static_cast<std::uint8_t>(updated.month);
    out[3] = static_cast<std::uint8_t>(updated.day);
    write_u32_le(out + 4, 0);
    // The low byte goes first: 385 is 0x0181 and is stored as 81 01.
    write_u16_le(out + 8, static_cast<std::uint16_t>(length));
    write_u16_le(out + 10, posdat_record_length);
    int count = 0;
    const PosDatField* fields = posdat_fields(table, count);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* d = out + 32 + 32 * i;
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = static_cast<std::uint8_t>(fields[i].type);
        write_u32_le(d + 12, static_cast<std::uint32_t>(fields[i].offset));
        d[16] = static_cast<std::uint8_t>(fields[i].length);
        d[17] = static_cast<std::uint8_t>(fields[i].decimals);
    }
    // The terminator is the last byte of the header (index 384 in the header table). The end mark
    // follows where the first record would otherwise start.
    out[length - 1] = 0x0D;
    out[length] = posdat_end_byte;
    return static_cast<std::size_t>(length) + 1;
}

// The size test has to come first, since the later tests index up to the last header byte. The
// first mismatch sets the reason and returns with matches still false.
PosDatTableInfo check_table(PosDatTable table, const std::uint8_t* head, std::size_t head_size,
                            std::uint64_t file_size) {
    PosDatTableInfo info;
    const int length = posdat_header_length(table);
    if (head_size < static_cast<std::size_t>(length) ||
        file_size < static_cast<std::uint64_t>(length)) {
        info.why = "shorter than its header";
        return info;
    }
    if (head[0] != 3) {
        info.why = "not a dBase III table";
        return info;
    }
    if ((head[8] | head[9] << 8) != length) {
        info.why = "another header length";
        return info;
    }
    if ((head[10] | head[11] << 8) != posdat_record_length) {
        info.why = "another record length";
        return info;
    }
    int count = 0;
    const PosDatField* fields = posdat_fields(table, count);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* d = head + 32 + 32 * i;
        // One byte more than the stored name, zeroed, so the comparison finds a NUL even when all
        // 11 bytes are used. Bytes after an earlier NUL are ignored.
        char name[12] = {};
        std::memcpy(name, d, 11);
        if (std::strcmp(name, fields[i].name) != 0 || d[11] != fields[i].type ||
            d[16] != fields[i].length || d[17] != fields[i].decimals) {
            info.why = "another field list";
            return info;
        }
    }
    if (head[length - 1] != 0x0D) {
        info.why = "another field list";
        return info;
    }
    info.record_count = read_u32_le(head + 4);
    // Computed in 64 bits, because a large record count times 51 would wrap in 32 bits and could
    // pass the test.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(length) +
        static_cast<std::uint64_t>(info.record_count) * posdat_record_length;
    // A longer file is accepted, since an end mark may follow the records.
    if (needed > file_size) {
        info.why = "more records counted than the file holds";
        return info;
    }
    info.matches = true;
    return info;
}

void put_number(char* field, int width, int decimals, double v) {
    // Infinities are blanked too. NaN must be caught here because it would slip through both clamp
    // comparisons.
    if (!std::isfinite(v)) {
        std::memset(field, ' ', static_cast<std::size_t>(width));
        return;
    }
    // Digits left of the point: the whole width less the point and the decimals; a minus sign
    // takes one of them.
    const int whole = decimals > 0 ? width - 1 - decimals : width;
    // The smallest step shown sets the limits. Width 4 with 1 decimal has 2 whole digits: high is
    // 100 - 0.1 = 99.9 and low is -(10 - 0.1) = -9.9. With a single whole digit there is no room
    // for a minus sign, so low is 0.
    const double step = std::pow(10.0, -decimals);
    const double high = std::pow(10.0, whole) - step;
    const double low = whole > 1 ? -(std::pow(10.0, whole - 1) - step) : 0.0;
    if (v > high) v = high;
    if (v < low) v = low;
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, v);
    if (std::strlen(text) != static_cast<std::size_t>(width)) {
        // Rounding at the edge (99.96 -> "100.0") is taken back to the largest value shown.
        std::snprintf(text, sizeof text, "%*.*f", width, decimals, v > 0 ? high : low);
    }
    // Copied without the NUL, which would overwrite the first byte of the next field.
    std::memcpy(field, text, static_cast<std::size_t>(width));
}

void put_text(char* field, int width, const char* text) {
    const std::size_t n = std::strlen(text);
    for (int i = 0; i < width; ++i) {
        field[i] = static_cast<std::size_t>(i) < n ? text[i] : ' ';
    }
}

void format_run_record(const PosDatRunValues& v, char record[posdat_record_length]) {
    const PosDatTable t = PosDatTable::header;
    std::memset(record, ' ', posdat_record_length);
    put_field_text(record, t, 0, v.id);
    put_field_number(record, t, 1, v.night.year);
    put_field_number(record, t, 2, v.night.month);
    char day[16];
    // Always two numbers, to fill the five characters: day 7 gives "07/08" with the date
    // correction and "07/07" without.
    std::snprintf(day, sizeof day, "%02i/%02i", v.night.day,
                  v.date_correction ? v.night.day + 1 : v.night.day);
    put_field_text(record, t, 3, day);
    // Text is set from the left, so the blanks that right-align the zero are part of the literal.
    put_field_text(record, t, 4, "    0");
    put_field_number(record, t, 5, v.site_code);
    put_field_text(record, t, 6, "VIDEO");
    put_field_text(record, t, 7, "PPM");
    put_field_number(record, t, 8, 0.0);
    put_field_number(record, t, 9, whole_degrees(v.tangent_ra_rad));
    put_field_number(record, t, 10, whole_degrees(v.tangent_dec_rad));
}

void format_meteor_record(const PosDatMeteorValues& v, char record[posdat_record_length]) {
    const PosDatTable t = PosDatTable::data;
    std::memset(record, ' ', posdat_record_length);
    // Keeps the last four digits, so 12345 is written as 2345; without the remainder the clamp
    // would turn it into 9999.
    put_field_number(record, t, 0, v.reference_number % 10000);
    // Positions 0, 3 and 6 step over the colons of "hh:mm:ss".
    put_time_part(record, 1, v.first_time, 0);
    put_time_part(record, 2, v.first_time, 3);
    put_time_part(record, 3, v.first_time, 6);
    put_field_number(record, t, 4, v.brightest_mag);
    double velocity = std::floor(v.velocity_deg_per_s + 0.5);
    if (velocity > 99.0) velocity = 99.0;
    put_field_number(record, t, 5, velocity);
    put_field_text(record, t, 6, "");
    // One hour of right ascension is 15 degrees: 23.5 h becomes "352.50", which fills the six
    // characters.
    put_field_number(record, t, 7, v.begin_ra_hours * 15.0);
    put_field_number(record, t, 8, v.begin_dec_deg);
    put_field_number(record, t, 9, v.end_ra_hours * 15.0);
    put_field_number(record, t, 10, v.end_dec_deg);
    put_field_number(record, t, 11, posdat_accuracy(v.points));
    put_field_text(record, t, 12, v.id);
    char remark[8];
    // Cuts or pads the shower to three characters and adds a blank, giving the four of REM.
    std::snprintf(remark, sizeof remark, "%-3.3s ", v.shower);
    put_field_text(record, t, 13, remark);
}

int posdat_accuracy(int points) {
    // Integer division makes steps of two points: 2 points give 3, 3 and 4 give 2, and 5 or more
    // give 1.
    const int acc = 3 - (points - 1) / 2;
    return acc < 1 ? 1 : acc;
}

void next_run_identifier(const char last[3], char next[4]) {
    int v[3];
    for (int i = 0; i < 3; ++i) v[i] = identifier_value(last[i]);
    // Counts up from the last position and stops at the first that does not overflow: AZ0 sets the
    // third to A, the second goes from Z to 0, and the result is A0A.
    for (int i = 2; i >= 0; --i) {
        if (v[i] < 26) {
            ++v[i];
            break;
        }
        v[i] = 0; // from 0 back to A, carrying into the position before
    }
    for (int i = 0; i < 3; ++i) next[i] = identifier_char(v[i]);
    next[3] = '\0';
}

void posdat_table_name(PosDatTable table, const core::CivilDate& night, char* name,
                       std::size_t size) {
    // The name carries no year, so the same month and day of another year give the same name. 12
    // August gives "0812head.dbf".
    std::snprintf(name, size, "%02i%02i%s.dbf", night.month, night.day,
                  table == PosDatTable::header ? "head" : "data");
}

} // namespace stelor::output
