/*
 * Appends one row to a text file after cutting the file back to its last complete line. The end of
 * that line is searched from the back, the rest is truncated, the header is added if nothing
 * remains, and the row is written and synced. The steps are chained through one flag, so after a
 * failure the remaining ones are skipped except closing and the warning.
 */
#include "stelor/output/row_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/core/message_report.h"

namespace stelor::output {

namespace {

bool write_all(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        // write may take only part of the text, so the loop goes on from where it stopped.
        const ssize_t w = write(fd, text, n);
        if (w < 0) return false;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The length of the file up to and including its last line feed.
bool complete_length(int fd, off_t size, off_t& length) {
    char chunk[4096];
    for (off_t end = size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof chunk) ? end - sizeof chunk : 0;
        const ssize_t got = pread(fd, chunk, static_cast<std::size_t>(end - start), start);
        if (got != end - start) return false;
        for (ssize_t i = got - 1; i >= 0; --i) {
            if (chunk[i] == '\n') {
                length = start + i + 1;
                return true;
            }
        }
        end = start;
    }
    length = 0;
    return true;
}

} // namespace

bool append_row(const char* path, const char* header, const char* row, core::MessageSink& sink) {
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    struct stat st {};
    ok = ok && fstat(fd, &st) == 0;
    off_t length = 0;
    ok = ok && complete_length(fd, st.st_size, length);
    if (ok && length != st.st_size) ok = ftruncate(fd, length) == 0; // a torn row of a crash
    ok = ok && lseek(fd, 0, SEEK_END) >= 0;
    // A file without a single line feed was cut to length 0 above, so a torn header is written
    // anew.
    if (ok && length == 0) ok = write_all(fd, header, std::strlen(header));
    ok = ok && write_all(fd, row, std::strlen(row));
    ok = ok && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even after an earlier
    // failure.
    if (fd >= 0) ok = close(fd) == 0 && ok;
    if (!ok) core::report(sink, "WARNING: Could not write '%s'!\n", path);
    return ok;
}

} // namespace stelor::output
