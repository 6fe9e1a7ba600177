// The system's file system for the disk check.

#include "stelor/output/disk_access.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

namespace stelor::output {

bool SystemDiskAccess::free_mb(const std::string& directory, std::int64_t& mb) {
    struct statvfs info;
    // `mb` stays untouched on failure; check_disk counts on this when it measures again after a
    // deletion.
    if (statvfs(directory.c_str(), &info) != 0) return false;
    // Both factors are widened before the product, which could overflow a narrower type. The
    // division rounds down: 3145727 bytes give 2 MB.
    const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) *
                                     static_cast<unsigned long long>(info.f_frsize);
    mb = static_cast<std::int64_t>(bytes / (1024ull * 1024ull));
    return true;
}

std::vector<std::string> SystemDiskAccess::folder_names(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code nothing is thrown for a folder that cannot be read: the list is then
    // empty, or holds the names found before the error.
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == std::filesystem::file_type::directory)
            names.push_back(it->path().filename().string());
    }
    return names;
}

bool SystemDiskAccess::remove_folder(const std::string& path, std::string& error) {
    std::error_code ec;
    // The folder itself must still be a real one; remove_all removes links, never their targets.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::directory) {
        error = "not a folder";
        return false;
    }
    // Removal is not undone on an error: what was deleted before it stays deleted.
    std::filesystem::remove_all(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

} // namespace stelor::output
