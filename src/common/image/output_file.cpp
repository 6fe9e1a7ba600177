/*
 * Writes new content for a regular file beside the old one and swaps it in with a rename. open()
 * chooses between that route and writing in place, write() latches a failure in failed_, and
 * close() renames only if nothing failed. discard() is the cleanup shared by open(), close() and
 * the destructor, acting on whatever file_ and temporary_ still hold.
 */
#include "common/image/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace image {

namespace {

// Devices, pipes and the like are written in place: they cannot be replaced by a rename.
bool written_in_place(const char* path) {
    struct stat info;
    // A path that does not exist yet fails stat and gives false, so a new file also goes through a
    // temporary one.
    return ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::open(const char* path) {
    discard();
    failed_ = false;
    if (path == nullptr || path[0] == '\0') return false;
    path_ = path;
    if (written_in_place(path)) {
        file_ = std::fopen(path, "wb");
        return file_ != nullptr;
    }
    temporary_ = path_ + ".tmp";
    file_ = std::fopen(temporary_.c_str(), "wb");
    // Nothing was opened, so a later discard() must not remove a file of that name.
    if (file_ == nullptr) temporary_.clear();
    return file_ != nullptr;
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (file_ == nullptr || failed_) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
}

bool OutputFile::write_int16(int value) {
    // 300 gives the bytes 2C 01 and -2 gives FE FF, whatever the machine's byte order.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    return write(bytes, sizeof bytes);
}

bool OutputFile::close() {
    if (file_ == nullptr) return false;
    bool ok = !failed_ && std::fflush(file_) == 0 && std::ferror(file_) == 0;
    // Devices and pipes cannot be synced; that is no failure of the data.
    if (ok && ::fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    failed_ = false;
    if (ok && !temporary_.empty()) ok = std::rename(temporary_.c_str(), path_.c_str()) == 0;
    // After a failure the name stays set, so the discard() below deletes the unfinished file.
    if (ok) temporary_.clear();
    discard();
    return ok;
}

bool replaceable(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat info;
    const bool exists = ::stat(path, &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return false;
    // These are opened directly, so write permission on the path itself counts.
    if (exists && !S_ISREG(info.st_mode)) return ::access(path, W_OK) == 0;
    const std::string temporary = std::string(path) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    std::remove(temporary.c_str());
    return true;
}

} // namespace image
