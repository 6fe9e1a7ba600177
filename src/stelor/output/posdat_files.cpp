/*
 * Creates, checks and extends the night's two tables on disk. start_posdat must succeed first: it
 * opens or creates both tables, settles the run identifier, appends the run record and then marks
 * the state active, which write_posdat_meteor requires. No file stays open between calls;
 * append_posdat_record opens the table, checks its header again and takes the record count from
 * the file rather than from memory. Changes are flushed to the disk before success is returned.
 */
#include "stelor/output/posdat_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::output {

namespace {

constexpr int side_tables = 9;

// The header bytes of an open table (as many as there are, up to the longer header).
struct TableHead {
    std::uint8_t bytes[posdat_data_table_length] = {};
    std::size_t size = 0;
    std::uint64_t file_size = 0;
};

// A short file is not an error here: size tells how many bytes were read, and check_table judges
// them.
bool read_head(std::FILE* f, PosDatTable table, TableHead& head) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return false;
    head.file_size = static_cast<std::uint64_t>(st.st_size);
    if (std::fseek(f, 0, SEEK_SET) != 0) return false;
    head.size = std::fread(head.bytes, 1, static_cast<std::size_t>(posdat_header_length(table)), f);
    return true;
}

// Seeking before the write also meets the C rule that a stream opened for update must be
// repositioned between reading and writing.
bool write_at(std::FILE* f, long offset, const void* data, std::size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(data, 1, n, f) == n;
}

// Writes the date of last update (bytes 1..3).
bool write_update_date(std::FILE* f, const core::CivilDate& today) {
    // The year is stored as an offset from 1900 in one byte, so 2024 becomes 124 and 2155 is the
    // last year that fits.
    const std::uint8_t date[3] = {static_cast<std::uint8_t>(today.year - 1900),
                                  static_cast<std::uint8_t>(today.month),
                                  static_cast<std::uint8_t>(today.day)};
    return write_at(f, 1, date, sizeof date);
}

bool flush_to_disk(std::FILE* f) {
    // fflush hands the stdio buffer to the system and fsync then forces it to the disk; in the
    // other order the buffered bytes would be missed.
    return std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

// Creates an empty table at path through a temporary file and a rename.
bool create_table(const char* path, PosDatTable table, const core::CivilDate& today) {
    std::uint8_t bytes[posdat_data_table_length + 1];
    const std::size_t n = build_empty_table(table, today, bytes, sizeof bytes);
    char temporary[720];
    std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
    std::FILE* f = std::fopen(temporary, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes, 1, n, f) == n;
    // The call stands before "&& ok" so that flush and close run even after a failed write, and
    // the stream is not leaked.
    ok = flush_to_disk(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    // The rename comes last, so the table's name does not appear with a half-written file behind
    // it.
    if (!ok || std::rename(temporary, path) != 0) {
        std::remove(temporary);
        return false;
    }
    return true;
}

// The name of table `side` (0: the night's own name, 1..9: "-1" .. "-9" before ".dbf").
void table_path(const char* directory, PosDatTable table, const core::CivilDate& night, int side,
                char* path, std::size_t size) {
    char name[64];
    posdat_table_name(table, night, name, sizeof name);
    if (side == 0) {
        std::snprintf(path, size, "%s%s", directory, name);
    } else {
        // Cuts the four characters of ".dbf" so that the number can go before them; the name must
        // therefore end in a four-character extension.
        name[std::strlen(name) - 4] = '\0';
        std::snprintf(path, size, "%s%s-%i.dbf", directory, name, side);
    }
}

// Finds the table to use: the night's own name when it is missing (created) or a table of this
// layout, else the first side table that is. For the header table, last_id receives the
// identifier of its last record ("" when it has none). False (with the error logged) when no
// table could be made.
bool open_table(const PosDatStart& start, PosDatTable table, char* path, std::size_t size,
                char last_id[4], core::MessageSink& log) {
    const char* kind = table == PosDatTable::header ? "header" : "data";
    last_id[0] = '\0';
    char first[700] = {};
    // A file of another layout moves the search on to the next name. A failed creation, or a
    // failed update of a matching table, ends it with the error below.
    for (int side = 0; side <= side_tables; ++side) {
        table_path(start.directory, table, start.night, side, path, size);
        if (side == 0) std::snprintf(first, sizeof first, "%s", path);
        struct stat st {};
        if (stat(path, &st) != 0) {
            if (!create_table(path, table, start.today)) break;
            if (side > 0) {
                core::report(log, "\nWARNING: This night's PosDat %s records go to '%s'!\n", kind,
                             path);
            }
            return true;
        }
        std::FILE* f = std::fopen(path, "r+b");
        TableHead head;
        // This reason stands when the file cannot be opened or its header cannot be read;
        // otherwise check_table supplies one.
        const char* why = "it cannot be opened for writing";
        if (f != nullptr && read_head(f, table, head)) {
            PosDatTableInfo info = check_table(table, head.bytes, head.size, head.file_size);
            why = info.why;
            if (info.matches) {
                bool ok = write_update_date(f, start.today);
                if (info.record_count > 0 && table == PosDatTable::header) {
                    std::uint8_t id[3] = {};
                    // Offset of the last record: with 3 records of 51 bytes it starts 102 bytes
                    // after the header. The identifier is read one byte further on, past the
                    // record's first byte.
                    const long at = posdat_header_length(table) +
                                    static_cast<long>(info.record_count - 1) * posdat_record_length;
                    ok = ok && std::fseek(f, at + 1, SEEK_SET) == 0 && std::fread(id, 1, 3, f) == 3;
                    std::memcpy(last_id, id, 3);
                    last_id[3] = '\0';
                }
                ok = flush_to_disk(f) && ok;
                ok = std::fclose(f) == 0 && ok;
                if (!ok) break;
                if (side > 0) {
                    core::report(log, "\nWARNING: This night's PosDat %s records go to '%s'!\n",
                                 kind, path);
                }
                return true;
            }
        }
        if (f != nullptr) std::fclose(f);
        core::report(log, "\nWARNING: '%s' is not a PosDat %s table (%s); it is kept as it is!",
                     path, kind, why);
    }
    core::report(log, "\nERROR: Could not create PosDat %s file '%s'!\n", kind, first);
    return false;
}

} // namespace

bool append_posdat_record(const char* path, PosDatTable table, const char* record,
                          const core::CivilDate& today) {
    std::FILE* f = std::fopen(path, "r+b");
    if (f == nullptr) return false;
    TableHead head;
    bool ok = read_head(f, table, head);
    PosDatTableInfo info;
    if (ok) info = check_table(table, head.bytes, head.size, head.file_size);
    ok = ok && info.matches;
    if (ok) {
        // The new record starts right after the last counted one, over the old end byte: with 2
        // records, 102 bytes after the header. The fputc below puts a new end byte behind it.
        const long at = posdat_header_length(table) +
                        static_cast<long>(info.record_count) * posdat_record_length;
        ok = write_at(f, at, record, posdat_record_length);
        ok = ok && std::fputc(posdat_end_byte, f) != EOF;
        // The records are on the disk before the count says they are there.
        ok = ok && flush_to_disk(f);
        std::uint8_t count[4];
        write_u32_le(count, info.record_count + 1);
        ok = ok && write_at(f, 4, count, sizeof count) && write_update_date(f, today);
        // A second flush covers the count and the date; an interruption between the two flushes
        // leaves the old count in place.
        ok = ok && flush_to_disk(f);
    }
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool start_posdat(PosDatState& state, const PosDatStart& start, core::MessageSink& log) {
    state = PosDatState{};
    char data_name[64], header_name[64];
    posdat_table_name(PosDatTable::data, start.night, data_name, sizeof data_name);
    posdat_table_name(PosDatTable::header, start.night, header_name, sizeof header_name);
    core::report(log, "Initializing PosDat files '%s' and '%s'... ", data_name, header_name);
    char last_id[4];
    // The header table must be opened second. Both calls share last_id and open_table clears it on
    // entry, so the reverse order would lose the identifier and restart at AAA.
    if (!open_table(start, PosDatTable::data, state.data_path, sizeof state.data_path, last_id,
                    log) ||
        !open_table(start, PosDatTable::header, state.header_path, sizeof state.header_path,
                    last_id, log)) {
        return false;
    }
    if (last_id[0] == '\0') {
        std::snprintf(state.id, sizeof state.id, "AAA");
    } else {
        next_run_identifier(last_id, state.id);
    }
    PosDatRunValues run;
    std::memcpy(run.id, state.id, sizeof run.id);
    run.night = start.night;
    run.date_correction = start.date_correction;
    run.site_code = start.site_code;
    run.tangent_ra_rad = start.tangent_ra_rad;
    run.tangent_dec_rad = start.tangent_dec_rad;
    char record[posdat_record_length];
    format_run_record(run, record);
    // The run record goes in before the state becomes active, so a run without one writes no
    // meteor records.
    if (!append_posdat_record(state.header_path, PosDatTable::header, record, start.today)) {
        core::report(log, "\nERROR: Could not write PosDat header file '%s'!\n", state.header_path);
        return false;
    }
    state.active = true;
    log.message("ok!\n");
    return true;
}

bool write_posdat_meteor(PosDatState& state, PosDatMeteorValues values,
                         const core::CivilDate& today) {
    if (!state.active) return false;
    // The counter is zero after start_posdat, so the first meteor of a run gets number 1. values
    // is a copy, and the caller's own stays unchanged.
    values.reference_number = ++state.reference_counter;
    std::memcpy(values.id, state.id, sizeof values.id);
    char record[posdat_record_length];
    format_meteor_record(values, record);
    return append_posdat_record(state.data_path, PosDatTable::data, record, today);
}

} // namespace stelor::output
