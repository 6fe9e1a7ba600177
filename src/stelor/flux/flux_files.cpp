/*
 * Keeps one text file per shower for a night, written so that a crash costs little more than the
 * row in progress. create_flux_files comes first: it continues or starts each file and stores its
 * path. write_flux_rows then appends rows, and finish_flux_files closes each file with a separator
 * line. Rows find their file by index, so the table must keep its order between these calls. No
 * descriptor stays open from one call to the next.
 */
#include "stelor/flux/flux_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::flux {

namespace {

// Counted without the line feed; buffers for fgets add two bytes, for the line feed and the final
// NUL.
constexpr std::size_t max_line_length = 511;
constexpr int header_lines = 12; // the separator is the twelfth line

// Ten leading '=' are enough; the rest of the line is not looked at.
bool is_separator(const char* line) {
    return std::strncmp(line, "==========", 10) == 0;
}

// write may take only part of the data, so the loop goes on from where it stopped. A signal leads
// to a retry; a result of 0 counts as failure, which avoids an endless loop.
bool write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The directory part of a path, with its final '/' ("" for none).
void directory_of(const char* path, char* dir, std::size_t size) {
    std::snprintf(dir, size, "%s", path);
    char* slash = std::strrchr(dir, '/');
    if (slash != nullptr) {
        slash[1] = '\0';
    } else {
        dir[0] = '\0';
    }
}

// A rename is durable only once the directory itself is synced. This is best effort: errors are
// ignored, since the file's contents are already on their way through their own fsync.
void sync_directory(const char* path) {
    char dir[flux_path_capacity];
    directory_of(path, dir, sizeof dir);
    const int fd = ::open(dir[0] != '\0' ? dir : ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Why an existing file cannot be continued, or null when it can. Reads at most the header.
const char* foreign_reason(std::FILE* f, FluxDate date, const char* code) {
    char expected[3][64];
    std::snprintf(expected[0], sizeof expected[0], "Format           Stelor FLX 1.0\n");
    std::snprintf(expected[1], sizeof expected[1], "Date             %04i%02i%02i\n", date.year,
                  date.month, date.day);
    std::snprintf(expected[2], sizeof expected[2], "IMO Code         %s\n", code);
    char line[max_line_length + 2];
    for (int i = 1; i <= header_lines; ++i) {
        if (std::fgets(line, sizeof line, f) == nullptr) return "its header is incomplete";
        const std::size_t n = std::strlen(line);
        // A line starting with a NUL byte has length 0, so this test must come before the index n
        // - 1. A missing line feed means a torn or overlong line.
        if (n == 0 || line[n - 1] != '\n') return "its header is incomplete";
        if (i == 1 && std::strcmp(line, expected[0]) != 0) return "it is no flux file";
        if (i == 2 && std::strcmp(line, expected[1]) != 0) return "it is of another night";
        if (i == 4 && std::strcmp(line, expected[2]) != 0) return "it is of another shower";
        if (i == header_lines && !is_separator(line)) return "its header is incomplete";
    }
    return nullptr;
}

// Copies the lines of the existing file worth keeping into the continuation file. False on a
// write failure; `torn` is set when a last line without its line feed was dropped, `foreign` when
// a line is longer than a flux row can be or holds a NUL byte.
bool copy_kept_lines(std::FILE* in, int out, bool& torn, bool& foreign) {
    // getline allocates and grows this buffer, so every way out of the loop is a break leading to
    // the free below.
    char* line = nullptr;
    std::size_t capacity = 0;
    bool separator_seen = false, ok = true;
    for (;;) {
        const ssize_t n = ::getline(&line, &capacity, in);
        // Covers both the end of the file and a read error; the caller tells them apart with
        // ferror.
        if (n <= 0) break;
        const std::size_t length = static_cast<std::size_t>(n);
        const bool complete = line[length - 1] == '\n';
        // 511 characters plus a line feed pass, 512 do not. This test precedes the one for a torn
        // line, so an unfinished tail holding NUL bytes makes the file foreign.
        if (length - (complete ? 1 : 0) > max_line_length ||
            std::memchr(line, '\0', length) != nullptr) {
            foreign = true;
            break;
        }
        if (!complete) {
            torn = true; // the last line of a crash: no line feed
            break;
        }
        if (is_separator(line)) {
            // Only the header's separator is kept. A later one was appended by finish_flux_files,
            // and dropping it lets new rows follow the old ones directly.
            if (separator_seen) continue;
            separator_seen = true;
        }
        if (!write_all(out, line, length)) {
            ok = false;
            break;
        }
    }
    std::free(line);
    return ok;
}

// The next free name "<path>.001" .. "<path>.999".
bool free_name(const char* path, char* out, std::size_t size) {
    for (int i = 1; i <= 999; ++i) {
        const int n = std::snprintf(out, size, "%s.%03i", path, i);
        if (n < 0 || static_cast<std::size_t>(n) >= size) return false;
        struct stat st;
        // Only ENOENT proves the name free; after another error, such as a denied access, the next
        // number is tried.
        if (::stat(out, &st) != 0 && errno == ENOENT) return true;
    }
    return false;
}

// After continued, the path holds the old header and rows; after fresh, the path is free and needs
// a new header; failed makes create_flux_files give up.
enum class Continuation { continued, fresh, failed };

// An existing file of the night is continued through the continuation file; a foreign one is
// kept aside and a fresh file is started.
Continuation continue_file(const char* path, FluxDate date, const char* code,
                           core::MessageSink& log) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return Continuation::failed;
    const char* reason = foreign_reason(in, date, code);
    char temp[flux_path_capacity + 16];
    bool torn = false, foreign = false;
    if (reason == nullptr) {
        // foreign_reason has read the header lines, which the copy needs too.
        std::rewind(in);
        char dir[flux_path_capacity];
        directory_of(path, dir, sizeof dir);
        // The copy lies in the same directory, so the rename stays within one file system and
        // replaces the old file in one step.
        std::snprintf(temp, sizeof temp, "%s%s", dir, continuation_file_name);
        const int out = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) {
            std::fclose(in);
            return Continuation::failed;
        }
        bool ok = copy_kept_lines(in, out, torn, foreign);
        // The call stands before "&& ok" in the next two lines so that fsync and close run even
        // after a failure. ferror must be asked before fclose, and the data synced before the
        // rename, so that a crash leaves either the old file or a complete new one.
        ok = !std::ferror(in) && ok;
        ok = ::fsync(out) == 0 && ok;
        ok = ::close(out) == 0 && ok;
        std::fclose(in);
        if (!ok) {
            std::remove(temp);
            return Continuation::failed;
        }
        // Found only while copying, so the copy is dropped and the untouched original goes the
        // same way as one with a foreign header.
        if (foreign) {
            std::remove(temp);
            reason = "it has a line longer than a flux row or one that is no text";
        } else {
            if (std::rename(temp, path) != 0) {
                std::remove(temp);
                return Continuation::failed;
            }
            sync_directory(path);
            if (torn) {
                core::report(log, "WARNING: Dropped the incomplete last line of flux file '%s'!\n",
                             path);
            }
            return Continuation::continued;
        }
    } else {
        std::fclose(in);
    }
    // The original moves to a numbered name such as "<path>.001", which frees the path without
    // losing data.
    char kept[flux_path_capacity + 8];
    if (!free_name(path, kept, sizeof kept) || std::rename(path, kept) != 0)
        return Continuation::failed;
    core::report(log, "WARNING: Flux file '%s' not continued as %s; kept as '%s'!\n", path, reason,
                 kept);
    return Continuation::fresh;
}

} // namespace

// Opens, syncs and closes on each call, so true means that the text was written in full and fsync
// reported success. After false, part of the text may be in the file.
bool append_flux_text(const char* path, const char* text, std::size_t length) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, text, length);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Stops at the first file that fails, with its message in error; files handled before it stay on
// disk.
bool create_flux_files(const char* directory, const FluxTable& table, FluxDate date,
                       FluxFiles& files, core::MessageSink& log, char* error,
                       std::size_t error_size) {
    files.count = 0;
    for (int i = 0; i < table.count; ++i) {
        const FluxRecord& r = table.records[i];
        FluxFile& file = files.files[files.count++];
        file = FluxFile{};
        char name[32];
        flux_file_name(name, sizeof name, date, r.code);
        // Directory and name are joined as they are, so the directory must bring its own final
        // '/'. A path that does not fit is an error rather than being cut short.
        const int n = std::snprintf(file.path, sizeof file.path, "%s%s", directory, name);
        bool ok = n > 0 && static_cast<std::size_t>(n) < sizeof file.path;
        struct stat st;
        // An empty file has no header to check, so it is treated like a new one.
        if (ok && ::stat(file.path, &st) == 0 && st.st_size > 0) {
            Continuation c = continue_file(file.path, date, r.code, log);
            ok = c != Continuation::failed;
            file.existed = c == Continuation::continued;
        }
        if (ok) {
            // Creates a missing file and checks that the path can be opened for appending, without
            // touching the rows of a continued one.
            const int fd = ::open(file.path, O_WRONLY | O_APPEND | O_CREAT, 0644);
            ok = fd >= 0 && ::close(fd) == 0;
        }
        // The file exists by now, so the truncating open below needs no O_CREAT.
        if (ok && !file.existed) {
            char header[flux_text_capacity];
            const std::size_t length = format_flux_header(header, sizeof header, r, date);
            // A new file starts empty: a file that existed empty is rewritten from its start.
            const int fd = ::open(file.path, O_WRONLY | O_TRUNC, 0644);
            ok = fd >= 0 && length > 0 && write_all(fd, header, length);
            if (fd >= 0) {
                ok = ::fsync(fd) == 0 && ok;
                ok = ::close(fd) == 0 && ok;
            }
        }
        if (!ok) {
            std::snprintf(error, error_size,
                          "ERROR: Could not open meteor shower flux file '%s' for write!",
                          file.path);
            return false;
        }
    }
    return true;
}

// A failure costs one shower its row and a warning; the loop goes on with the others. A length of
// 0 from format_flux_row counts as a failure.
void write_flux_rows(const FluxTable& table, const FluxFiles& files, const FluxRowTime& row,
                     core::MessageSink& console) {
    for (int i = 0; i < table.count && i < files.count; ++i) {
        char text[flux_text_capacity];
        const std::size_t length = format_flux_row(text, sizeof text, table.records[i], row);
        if (length == 0 || !append_flux_text(files.files[i].path, text, length)) {
            core::report(console, "WARNING: Can't update flux file %s!\n", files.files[i].path);
        }
    }
}

// The separator is not final: if the night is continued later, copy_kept_lines removes it and the
// next finish appends a new one.
void finish_flux_files(const FluxFiles& files, core::MessageSink& console) {
    for (int i = 0; i < files.count; ++i) {
        if (!append_flux_text(files.files[i].path, flux_separator_line,
                              std::strlen(flux_separator_line))) {
            core::report(console, "WARNING: Can't finish flux file %s!\n", files.files[i].path);
        }
    }
}

} // namespace stelor::flux
