/*
 * Copies a file into a directory under its own name, or appends one file to another, in small
 * blocks. Both ways first compare the identity of the two files, because reading and writing the
 * same one would go wrong. Copying into a directory goes through the output file class, whereas
 * appending writes to the target directly, so a failed append can leave part of the source there.
 */
#include "stelor/output/file_copy.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "common/image/output_file.h"

namespace stelor::output {

const char* file_name_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

bool path_in_directory(const char* directory, const char* path, char* target, std::size_t size) {
    // No separator is inserted, so directory must end in '/': "out/" and "a/b.txt" give
    // "out/b.txt".
    const int n = std::snprintf(target, size, "%s%s", directory, file_name_of(path));
    // snprintf returns the length the full text needs without its NUL, so a result equal to size
    // already means truncation.
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

bool same_file(const char* a, const char* b) {
    struct stat sa;
    struct stat sb;
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    // Device and inode identify the file itself, so different spellings, symbolic links and hard
    // links of one file match. A missing file matches nothing.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

bool copy_blocks(std::FILE* in, std::FILE* out) {
    char block[256];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        if (std::fwrite(block, 1, n, out) != n) ok = false;
    return ok && std::ferror(in) == 0;
}

// Copies source to target opened with mode ("wb" replaces, "ab" appends) in blocks of 256 bytes.
// False when a file cannot be opened or a read, write or close fails.
bool copy_file(const char* source, const char* target, const char* mode) {
    // The source is opened first, so an unreadable one leaves the target neither created nor
    // changed.
    std::FILE* in = std::fopen(source, "rb");
    if (in == nullptr) return false;
    std::FILE* out = std::fopen(target, mode);
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    bool ok = copy_blocks(in, out);
    std::fclose(in);
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

} // namespace

bool copy_into_directory(const char* directory, const char* path) {
    char target[1024];
    if (!path_in_directory(directory, path, target, sizeof target)) return false;
    if (same_file(path, target)) return true;
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    image::OutputFile out;
    bool ok = out.open(target);
    char block[256];
    std::size_t n;
    while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = out.write(block, n);
    if (std::ferror(in) != 0) ok = false;
    std::fclose(in);
    if (!out.close()) ok = false;
    return ok;
}

bool append_file(const char* source, const char* target) {
    // Appending a file to itself would keep feeding the reader the bytes just written, and the
    // loop might not end.
    if (same_file(source, target)) return false;
    return copy_file(source, target, "ab");
}

} // namespace stelor::output
