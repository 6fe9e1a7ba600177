// The system's file system for the disk check: statvfs for the free space, the folder listing
// without following symbolic links, and recursive removal.
#pragma once

#include "stelor/output/disk_space.h"

namespace stelor::output {

class SystemDiskAccess final : public DiskAccess {
  public:
    // The space free for an unprivileged user (f_bavail × f_frsize), in whole MB.
    bool free_mb(const std::string& directory, std::int64_t& mb) override;
    std::vector<std::string> folder_names(const std::string& directory) override;
    bool remove_folder(const std::string& path, std::string& error) override;
};

} // namespace stelor::output
