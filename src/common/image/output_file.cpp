#include "common/image/output_file.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace image {

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::open(const char* path) {
    if (file_ != nullptr) std::fclose(file_);
    failed_ = false;
    file_ = path == nullptr ? nullptr : std::fopen(path, "wb");
    return file_ != nullptr;
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (file_ == nullptr || failed_) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
}

bool OutputFile::write_int16(int value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    return write(bytes, sizeof bytes);
}

bool OutputFile::close() {
    if (file_ == nullptr) return false;
    bool ok = !failed_ && std::fflush(file_) == 0;
    // Devices and pipes cannot be synced; that is no failure of the data.
    if (ok && ::fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    failed_ = false;
    return ok;
}

} // namespace image
