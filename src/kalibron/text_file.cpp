/*
 * Reads whole files into memory and replaces files so that the target holds either its old or its
 * complete new content. A PendingFile goes through create, then commit or discard; fd_ is negative
 * whenever nothing is pending, and that is what commit and discard test. Until the rename in
 * commit the target is untouched.
 */
#include "kalibron/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalibron {

bool read_text_file(const char* path, std::string& text) {
    text.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > 0) {
            // A file over the limit is refused as a whole, not cut.
            if (text.size() + got > max_text_file_bytes) {
                ok = false;
                break;
            }
            text.append(buffer, got);
        }
        // A short read means end of file or an error, and only ferror tells them apart.
        if (got < sizeof buffer) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    if (!ok) text.clear();
    return ok;
}

bool PendingFile::create(const char* target) {
    discard();
    const std::size_t length = std::strlen(target);
    if (length == 0 || length >= sizeof target_) return false;
    struct stat existing {};
    // Refuses directories and devices, which a rename must not replace; a target that does not
    // exist yet is accepted.
    if (stat(target, &existing) == 0 && !S_ISREG(existing.st_mode)) return false; // no file
    std::memcpy(target_, target, length + 1);
    // The temporary file lies beside the target, so that the rename never crosses file systems.
    const char* slash = std::strrchr(target_, '/');
    const int directory_length = slash != nullptr ? static_cast<int>(slash - target_ + 1) : 0;
    // "out/ref.dat" becomes "out/.ref.dat.XXXXXX", and mkstemp replaces the X characters to get an
    // unused name.
    const int n = std::snprintf(temporary_, sizeof temporary_, "%.*s.%s.XXXXXX", directory_length,
                                target_, target_ + directory_length);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof temporary_) return false;
    fd_ = mkstemp(temporary_);
    if (fd_ < 0) {
        temporary_[0] = '\0';
        return false;
    }
    return true;
}

bool PendingFile::commit(const std::string& text) {
    if (fd_ < 0) return false;
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        // write may take only part of the data, so the loop goes on with the rest.
        const ssize_t n = write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Access rights: those of the file replaced, else what a new file would get.
    struct stat existing {};
    mode_t mode;
    if (stat(target_, &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once; 022 gives mode
        // 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Needed because mkstemp creates the file with access for its owner only.
    if (ok) ok = fchmod(fd_, mode) == 0;
    // The data must reach the disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    if (ok) ok = fsync(fd_) == 0;
    if (close(fd_) != 0) ok = false;
    fd_ = -1;
    if (ok) ok = std::rename(temporary_, target_) == 0;
    if (!ok) unlink(temporary_);
    temporary_[0] = '\0';
    return ok;
}

void PendingFile::discard() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    unlink(temporary_);
    temporary_[0] = '\0';
}

bool replace_file(const char* target, const std::string& text) {
    PendingFile file;
    return file.create(target) && file.commit(text);
}

} // namespace kalibron
