// The layout of the two PosDat tables (dBase III, version byte 3, no memo file): the 32-byte file
// header, the field descriptors, the 51-byte records of the header table (one per run) and of
// the data table (one per meteor), and the run identifier. Pure byte work: the files are opened
// and written by posdat_files.
//
// Reference: dBase III file structure (Ashton-Tate, dBase III Plus reference, "Database file
// structure"): header, 32-byte field descriptors ended by 0x0D, fixed-length records each
// starting with the deletion flag, end-of-file byte 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/core/civil_time.h"

namespace stelor::output {

inline constexpr int posdat_record_length = 51;
inline constexpr int posdat_header_fields = 11;
inline constexpr int posdat_data_fields = 14;
inline constexpr int posdat_header_table_length = 32 + 32 * posdat_header_fields + 1; // 385
inline constexpr int posdat_data_table_length = 32 + 32 * posdat_data_fields + 1;     // 481
inline constexpr std::uint8_t posdat_end_byte = 0x1A;

enum class PosDatTable { header, data };

// One field of a table: name, type letter ('C' text, 'N' number), offset in the record, length
// and decimal count.
struct PosDatField {
    const char* name;
    char type;
    int offset;
    int length;
    int decimals;
};

// The fields of a table, in record order; count receives their number.
const PosDatField* posdat_fields(PosDatTable table, int& count);

// Header length of a table: 385 for the header table, 481 for the data table.
int posdat_header_length(PosDatTable table);

// Builds the empty table of the layout into out (posdat_header_length + 1 bytes: file header,
// descriptors, 0x0D and the end byte 0x1A) with the date of last update and no records.
// Returns the number of bytes written, 0 when size is too small.
std::size_t build_empty_table(PosDatTable table, const core::CivilDate& updated, std::uint8_t* out,
                              std::size_t size);

// What the first bytes of an existing table say about it.
struct PosDatTableInfo {
    bool matches = false; // a table of this layout (header, record length, fields)
    std::uint32_t record_count = 0;
    const char* why = ""; // the reason it does not match
};

// Checks the first bytes of an existing file (at least the header length of the table, or the
// whole file when it is shorter) against the layout, and the record count against the file
// size: version byte 3, header and record length, the field list (names, types, lengths and
// decimals; the offsets stored in the descriptors are not compared, other programs leave them
// 0), the 0x0D after the descriptors, and header + count * 51 <= file_size.
PosDatTableInfo check_table(PosDatTable table, const std::uint8_t* head, std::size_t head_size,
                            std::uint64_t file_size);

// Writes v into field[0..width) as "%*.*f" (decimals 0: an integer), clamped to what width
// characters can show (for width 4 with 1 decimal: -9.9 .. 99.9), so the text never grows past
// the field. A value that is not a number leaves the field blank (dBase's empty number).
void put_number(char* field, int width, int decimals, double v);

// Writes text into field[0..width), cut or padded with blanks.
void put_text(char* field, int width, const char* text);

// Values of the header table's record of a run.
struct PosDatRunValues {
    char id[4] = "AAA";
    core::CivilDate night;        // the observing date of the night
    bool date_correction = false; // DAY shows "day/day+1"
    int site_code = 0;
    double tangent_ra_rad = 0.0; // the plate's tangent point
    double tangent_dec_rad = 0.0;
};

// The 51-byte record of the header table (deletion flag first, no end byte).
void format_run_record(const PosDatRunValues& v, char record[posdat_record_length]);

// Values of the data table's record of a meteor.
struct PosDatMeteorValues {
    int reference_number = 1;
    const char* first_time = ""; // "hh:mm:ss" of the first point
    double brightest_mag = 0.0;
    double velocity_deg_per_s = 0.0;
    double begin_ra_hours = 0.0; // fitted first point
    double begin_dec_deg = 0.0;
    double end_ra_hours = 0.0; // fitted last point
    double end_dec_deg = 0.0;
    int points = 2;
    char id[4] = "AAA";
    const char* shower = "SPO";
};

// The 51-byte record of the data table (deletion flag first, no end byte).
void format_meteor_record(const PosDatMeteorValues& v, char record[posdat_record_length]);

// ACC of a meteor with n points: 3 - floor((n - 1) / 2), at least 1.
int posdat_accuracy(int points);

// The identifier of the run after `last`: the third character runs A..Z, 0, then back to A with
// a carry into the second, which carries into the first likewise (AAZ -> AA0 -> ABA, A00 -> BAA;
// after 000 comes AAA). A character outside A..Z and 0 counts as 0.
void next_run_identifier(const char last[3], char next[4]);

// The table names of a night: "%02i%02ihead.dbf" and "%02i%02idata.dbf" with month and day.
void posdat_table_name(PosDatTable table, const core::CivilDate& night, char* name,
                       std::size_t size);

// Little-endian reading and writing of the header's numbers.
std::uint32_t read_u32_le(const std::uint8_t* p);
void write_u32_le(std::uint8_t* p, std::uint32_t v);
void write_u16_le(std::uint8_t* p, std::uint16_t v);

} // namespace stelor::output
