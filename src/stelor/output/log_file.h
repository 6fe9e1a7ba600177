// The log file's life cycle: create it, close it (showing it on the console and appending it to
// the copy in the output directory), and reopen files for appending after every saved meteor.
#pragma once

#include <cstddef>

#include <cstdio>

#include "stelor/output/message_output.h"

namespace stelor::output {

// Refuses a log path that names a directory or the configuration file itself, on the console:
// "ERROR: Logfile '%s' is a directory!\n" or "ERROR: Logfile '%s' is the configuration file
// '%s'!\n". The program then ends with exit status -1.
bool log_path_usable(const char* log_path, const char* config_path, MessageOutput& out);

// Keeps an old log of the path under the next free number (old_log.h) before the new log is
// created. When every number was taken the oldest numbered log gave its name up, and `dropped`
// receives the line the new log is to begin with ("WARNING: All names of old logs up to '%s'
// were taken: the oldest, '%s', was replaced by the last log!\n"); else it is emptied. An old
// log that cannot be renamed is never overwritten: "ERROR: Could not rename the old logfile '%s'
// to '%s'!\n" on the console and false; the program then ends with exit status -1.
bool keep_or_refuse_old_log(const char* log_path, MessageOutput& out, char* dropped,
                            std::size_t dropped_size);

// Creates the log file of the given path (at most 255 characters) for writing, replacing an older
// one, and keeps the path in out.log_path. On failure prints
// "ERROR: Could not open logfile '%s' for write!\n" on the console and returns false; the
// program then ends with exit status -1.
bool open_log(MessageOutput& out, const char* log_path);

// Where the log is copied at the end of a run.
struct LogCopyPlace {
    const char* base_directory = nullptr;  // BaseDirectory, ending in '/'
    const char* start_directory = nullptr; // the working directory at program start, ending in '/'
    bool image_saving_on = false;          // SaveSingleFrames, SaveMeteorBand or SaveSumImage on
};

// True when the log is to be copied: BaseDirectory differs from the start directory and at least
// one of the image savings is on.
bool log_copy_wanted(const LogCopyPlace& place);

// Closes the log file. With show the whole log is printed on the console. With copy, and when
// log_copy_wanted(place), the log is appended in blocks of 256 bytes to BaseDirectory + the log's
// file name (the part after the last '/'), opened for appending in binary mode; nothing happens
// when that file cannot be opened or is the log itself.
void close_log(MessageOutput& out, bool show, bool copy, const LogCopyPlace& place);

// Prints the whole content of a file on the console (degree byte converted for UTF-8 consoles).
void show_file(MessageOutput& out, const char* path);

// Flushes and closes file (if open) and opens directory + name again for appending in text mode
// so that everything written so far is on disk. Returns the new file, or null when it cannot be
// opened or the name does not fit.
std::FILE* reopen_for_append(const char* directory, std::FILE* file, const char* name);

} // namespace stelor::output
