/*
 * Grows a text file by rewriting it whole: append_counted_block takes the count from the old first
 * line, writes the raised count, the old remainder and the new block to a temporary file, and has
 * that take the old one's place. replace_file and keep_backup work on names alone, by a rename and
 * a second link. On success all three end in sync_folder_of, because a new name is an entry of the
 * folder and needs the folder's own fsync to outlast a power loss.
 */
#include "stelor/output/counted_block_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"
#include "common/image/output_file.h"

namespace stelor::output {

namespace {

// The count of a count line "<prefix><digits>\n" (the line without its line feed); -1 when the
// line is not one.
int parse_count_line(const char* line, const CountedBlock& b) {
    const std::size_t n = std::strlen(b.count_prefix);
    if (std::strncmp(line, b.count_prefix, n) != 0) return -1;
    const char* digits = line + n;
    // The width must match exactly: with the prefix "N = " and 6 digits, "N = 000012" gives 12,
    // but "N = 12" gives -1.
    if (static_cast<int>(std::strlen(digits)) != b.count_digits) return -1;
    int count = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        count = count * 10 + (*p - '0');
    }
    return count;
}

void sync_folder_of(const char* path) {
    char folder[1024];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    // "night/a.txt" gives "night", "/a.txt" keeps its slash and gives "/", and a bare "a.txt"
    // gives ".".
    if (slash == nullptr)
        std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder)
        slash[1] = '\0';
    else
        *slash = '\0';
    const int fd = open(folder, O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is no error for the caller: the file already has its new
    // name, and only its survival of a crash is less certain.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool replace_file(const char* from, const char* to, core::MessageSink& sink) {
    if (std::rename(from, to) != 0) {
        core::report(sink, "WARNING: Could not write '%s'!\n", to);
        // The source is dropped on failure, so a caller cannot try again with the same `from`.
        std::remove(from);
        return false;
    }
    sync_folder_of(to);
    return true;
}

int append_counted_block(const char* path, const CountedBlock& b, core::MessageSink& sink) {
    int count = 0;
    std::FILE* old = std::fopen(path, "rb");
    if (old != nullptr) {
        char line[64] = {};
        const bool read = std::fgets(line, sizeof line, old) != nullptr;
        const std::size_t n = std::strlen(line);
        // A first line longer than 63 characters arrives without its line feed and is refused like
        // an empty file. After a whole line the stream stands at the second line, which is where
        // the copying below starts.
        const bool whole = read && n > 0 && line[n - 1] == '\n';
        if (whole) line[n - 1] = '\0';
        count = whole ? parse_count_line(line, b) : -1;
        if (count < 0) {
            std::fclose(old);
            core::report(sink, "WARNING: '%s' has no count line; left as it is!\n", path);
            return 0;
        }
    }
    // The new content goes into "<path>.tmp", which is synced and renamed over the file.
    image::OutputFile out;
    char count_line[64];
    const int length = std::snprintf(count_line, sizeof count_line, "%s%0*d\n", b.count_prefix,
                                     b.count_digits, count + 1);
    bool ok = length > 0 && static_cast<std::size_t>(length) < sizeof count_line &&
              out.open(path) && out.write(count_line, static_cast<std::size_t>(length));
    // The header goes only into a new file, whose count is 0 + 1 = 1; an old file brings its
    // header along in the copied remainder.
    if (old == nullptr) {
        ok = ok && out.write(b.header, std::strlen(b.header));
    } else {
        char chunk[8192];
        for (std::size_t got; ok && (got = std::fread(chunk, 1, sizeof chunk, old)) > 0;)
            ok = out.write(chunk, got);
        // fread returns 0 at the end of the file and on a read error alike; ferror tells the two
        // apart.
        ok = ok && std::ferror(old) == 0;
        std::fclose(old);
    }
    ok = ok && out.write(b.block, b.block_length);
    // close() stands first so that it also runs after a failed write; with the operands swapped,
    // && would skip it.
    ok = out.close() && ok;
    if (!ok) {
        core::report(sink, "WARNING: Could not write '%s'!\n", path);
        return 0;
    }
    sync_folder_of(path);
    return count + 1;
}

bool keep_backup(const char* path, core::MessageSink& sink) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    char backup[4096];
    const int n = std::snprintf(backup, sizeof backup, "%s.bak", path);
    bool ok = n > 0 && static_cast<std::size_t>(n) < sizeof backup;
    if (ok) {
        // link() fails on a name that exists, so the older backup has to go first. The link shares
        // the file's data instead of copying it, so the backup keeps the old content only if
        // `path` is then replaced by a rename; writing into the file in place would change both.
        std::remove(backup);
        ok = ::link(path, backup) == 0;
    }
    if (!ok) {
        core::report(sink, "WARNING: Could not keep '%s' as '%s'!\n", path, backup);
        return false;
    }
    sync_folder_of(path);
    return true;
}

} // namespace stelor::output
