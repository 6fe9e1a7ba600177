// The flux files of the night in the night's directory: created (or continued) at the start of
// recognition, one row appended per minute, closed with a separator line at the end. A row is
// appended with one write, synced and closed, so that a crash loses at most the running minute.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"
#include "stelor/flux/flux_records.h"
#include "stelor/flux/flux_rows.h"

namespace stelor::flux {

inline constexpr std::size_t flux_path_capacity = 256; // 255 characters and the NUL

struct FluxFile {
    char path[flux_path_capacity] = {};
    bool existed = false; // continued from an earlier run of the night
};

struct FluxFiles {
    FluxFile files[max_flux_records];
    int count = 0;
};

// Name of the continuation file written beside a flux file before it replaces it.
inline constexpr const char* continuation_file_name = "stelor.tmp";

// Creates the files of every record in `directory` (ending in '/'). An existing, non-empty file
// of this night and shower is continued: its lines up to and including the first separator line
// (a later run's closing line and a torn last line are dropped) go into "stelor.tmp" beside it,
// which then replaces it in one rename; its header is not written again. An existing file that
// is not one of this night (another format, date or shower, no complete header, overlong lines)
// is reported, kept under the next free name "<name>.001".. and a new file is started. Every new
// file gets its header. False with "ERROR: Could not open meteor shower flux file '%s' for
// write!" in `error` when a file cannot be written.
bool create_flux_files(const char* directory, const FluxTable& table, FluxDate date,
                       FluxFiles& files, core::MessageSink& log, char* error,
                       std::size_t error_size);

// Appends a text with one write to the file, syncs and closes it. False on any failure.
bool append_flux_text(const char* path, const char* text, std::size_t length);

// Appends the minute's row of every record; a file that cannot be written gets
// "WARNING: Can't update flux file %s!\n" on the console and loses the row.
void write_flux_rows(const FluxTable& table, const FluxFiles& files, const FluxRowTime& row,
                     core::MessageSink& console);

// Appends the closing separator line to every file; "WARNING: Can't finish flux file %s!\n" on
// the console for a file that cannot be written.
void finish_flux_files(const FluxFiles& files, core::MessageSink& console);

} // namespace stelor::flux
