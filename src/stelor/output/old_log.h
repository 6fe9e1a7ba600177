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

// What became of an old log.
enum class OldLog {
    none,          // no regular file of the log path (nothing, or a device such as /dev/null)
    kept,          // renamed to the first free numbered name
    reused,        // every numbered name up to base.1000 was taken: the oldest numbered log was
                   // removed and the old log took its name
    rename_failed, // the rename was refused: the old log keeps its name
};

// When a regular file of the log path exists, renames it to the first numbered name
// (k = 0 .. 1000) that does not exist yet. When every name is taken (a camera down for a day
// makes a start a minute), the oldest of them (by modification time, the lowest number among
// equals) is removed and its name reused, so that a station never stops for want of a name.
// renamed_to (if not null) receives the name given. Anything but a regular file (a device, a
// pipe, a directory) is left alone (none).
OldLog keep_old_log(const char* log_path, char* renamed_to, std::size_t size);

} // namespace stelor::output
