/*
 * Takes the log from the check of its path to its closing. log_path_usable and
 * keep_or_refuse_old_log have to run before open_log, because opening with "w" empties whatever
 * file is at the path. The stream and the path are shared through MessageOutput; the path stays
 * set after the stream is closed, and close_log uses it to read the finished log back for the
 * console and the copy.
 */
#include "stelor/output/log_file.h"

#include <sys/stat.h>

#include <cstring>

#include "stelor/output/console_text.h"
#include "stelor/output/file_copy.h"
#include "stelor/output/old_log.h"

namespace stelor::output {

bool log_path_usable(const char* log_path, const char* config_path, MessageOutput& out) {
    if (log_path == nullptr) log_path = "";
    struct stat log_info;
    // Every failure of stat counts as a new file here; a path that cannot be created is reported
    // later by open_log.
    if (::stat(log_path, &log_info) != 0) return true; // a new file
    if (S_ISDIR(log_info.st_mode)) {
        out.console_print("ERROR: Logfile '%s' is a directory!\n", log_path);
        return false;
    }
    struct stat config_info;
    // Device and inode identify the file itself, so another spelling of the path, a symbolic link
    // or a hard link to the configuration is caught too.
    if (config_path != nullptr && ::stat(config_path, &config_info) == 0 &&
        config_info.st_dev == log_info.st_dev && config_info.st_ino == log_info.st_ino) {
        out.console_print("ERROR: Logfile '%s' is the configuration file '%s'!\n", log_path,
                          config_path);
        return false;
    }
    return true;
}

bool keep_or_refuse_old_log(const char* log_path, MessageOutput& out, char* dropped,
                            std::size_t dropped_size) {
    char name[600] = {};
    if (dropped_size > 0) dropped[0] = '\0';
    switch (keep_old_log(log_path, name, sizeof name)) {
    case OldLog::none:
    case OldLog::kept:
        return true;
    case OldLog::reused: {
        char last[600] = {}, base[600] = {};
        if (old_log_base(log_path, base, sizeof base)) old_log_name(base, 1000, last, sizeof last);
        // The warning is handed back as text because the new log it belongs in is not open yet.
        std::snprintf(dropped, dropped_size,
                      "WARNING: All names of old logs up to '%s' were taken: the oldest, '%s', "
                      "was replaced by the last log!\n",
                      last, name);
        return true;
    }
    case OldLog::rename_failed:
        out.console_print("ERROR: Could not rename the old logfile '%s' to '%s'!\n", log_path,
                          name);
        return false;
    }
    // Reached only for a result that no case handles; the old log then does not count as kept.
    return false;
}

bool open_log(MessageOutput& out, const char* log_path) {
    if (log_path == nullptr) log_path = "";
    // A path of 255 characters fits with its NUL. A longer one is not cut, which could name
    // another file: out.log stays null and the error below is printed.
    if (std::strlen(log_path) < sizeof out.log_path) {
        std::snprintf(out.log_path, sizeof out.log_path, "%s", log_path);
        out.log = std::fopen(out.log_path, "w");
    }
    if (out.log == nullptr) {
        out.console_print("ERROR: Could not open logfile '%s' for write!\n", log_path);
        return false;
    }
    return true;
}

bool log_copy_wanted(const LogCopyPlace& place) {
    if (place.base_directory == nullptr || place.start_directory == nullptr) return false;
    if (place.base_directory[0] == '\0') return false;
    // The folders are compared as text, so two spellings of the same folder count as different.
    return std::strcmp(place.base_directory, place.start_directory) != 0 && place.image_saving_on;
}

void show_file(MessageOutput& out, const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    char block[256];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        write_console(out.console, block, n, out.console_utf8);
    std::fclose(file);
    std::fflush(out.console);
}

void close_log(MessageOutput& out, bool show, bool copy, const LogCopyPlace& place) {
    // Closing first writes out what is still buffered, so the display and the copy below are
    // complete. The null pointer keeps a second call from closing twice and makes emit() send
    // later messages to the console.
    if (out.log != nullptr) {
        std::fclose(out.log);
        out.log = nullptr;
    }
    // The path is empty when open_log never stored one, as after an error before the log was
    // opened; there is nothing to show then.
    if (out.log_path[0] == '\0') return;
    if (show) show_file(out, out.log_path);
    if (copy && log_copy_wanted(place)) {
        char target[1024];
        if (path_in_directory(place.base_directory, out.log_path, target, sizeof target))
            append_file(out.log_path, target);
    }
}

std::FILE* reopen_for_append(const char* directory, std::FILE* file, const char* name) {
    // The old stream is closed before the new path is checked, so the caller must replace its
    // pointer with the result even when that is null.
    if (file != nullptr) {
        std::fflush(file);
        std::fclose(file);
    }
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%s%s", directory == nullptr ? "" : directory,
                                name == nullptr ? "" : name);
    // snprintf returns the length the full path needs, so 1024 or more means that it was cut.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return nullptr;
    return std::fopen(path, "a");
}

} // namespace stelor::output
