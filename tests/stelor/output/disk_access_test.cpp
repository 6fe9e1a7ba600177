// The system's file system for the disk check: only real folders are listed, a removal never
// follows a link, and the free space is that of the folder's own file system.
#include "stelor/output/disk_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SystemDiskAccess, ListsRealFoldersAndRemovesWithoutFollowingLinks) {
    testing_support::TempDir base;
    testing_support::TempDir outside;
    const fs::path root = base.path();
    fs::create_directories(root / "20260810/sub");
    fs::create_directory(root / "photos");
    std::ofstream(root / "20260811") << "a file named like a night";
    outside.write("keep.txt", "not on the base directory");
    fs::create_directory_symlink(outside.path(), root / "20260812");
    fs::create_directory_symlink(outside.path(), root / "20260810/sub/link");

    stelor::output::SystemDiskAccess disk;
    std::vector<std::string> names = disk.folder_names(base.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"20260810", "photos"}));

    std::string error;
    EXPECT_FALSE(disk.remove_folder(base.file("20260812"), error)); // a link is not a folder
    EXPECT_TRUE(fs::is_symlink(root / "20260812"));
    EXPECT_TRUE(disk.remove_folder(base.file("20260810"), error)) << error;
    EXPECT_FALSE(fs::exists(root / "20260810"));
    EXPECT_TRUE(outside.exists("keep.txt"));
    EXPECT_FALSE(disk.remove_folder(base.file("missing"), error));

    std::int64_t free_mb = -1;
    EXPECT_TRUE(disk.free_mb(base.path(), free_mb));
    EXPECT_GE(free_mb, 0);
    EXPECT_FALSE(disk.free_mb(base.file("missing"), free_mb));
}

} // namespace
