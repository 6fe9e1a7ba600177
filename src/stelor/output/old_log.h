// Keeping the log of an earlier run: before a new log is created an existing one is renamed to
// the first free numbered name.
#pragma once

#include <cstddef>

namespace stelor::output {

// Derives the base of the numbered names from a log path. The rule works on the file name (the
// part after the last '/'); the directory part is kept. If one of the last four characters of the
// file name is a '.', the name is cut at the last such dot; else a name longer than 8 characters
// keeps its first 7, so that base and dot make 8 (DOS names). Examples: "night.log" -> "night",
// "observationlog" -> "observa", "logs/night.log" -> "logs/night". Returns false when the result
// does not fit into size bytes.
bool old_log_base(const char* log_path, char* base, std::size_t size);

// Forms the numbered name base + "." + k with at least three digits ("%s.%03i").
bool old_log_name(const char* base, int k, char* name, std::size_t size);

// When a file of the log path exists, renames it to the first numbered name (k = 0 .. 1000) that
// does not exist yet and writes that name to renamed_to (if not null). When every name exists or
// the rename fails the old log keeps its name (and the new log replaces it). Returns true when
// the file was renamed.
bool keep_old_log(const char* log_path, char* renamed_to, std::size_t size);

} // namespace stelor::output
