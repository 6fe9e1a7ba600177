/*
 * Checks that a lock file admits one holder at a time, and that links, folders and paths in a
 * missing folder are turned down, each with its own result code. The fixture gives every test a
 * fresh folder and removes it afterwards, so the lock files of one test can't disturb another.
 */
#include "common/platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/instance-lock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(InstanceLockTest, ASecondLockOfTheFileIsRefusedWithTheHoldersId) {
    platform::InstanceLock first, second;
    ASSERT_EQ(first.acquire(path("stelor.lck").c_str()), platform::InstanceLock::Result::acquired);
    EXPECT_EQ(second.acquire(path("stelor.lck").c_str()), platform::InstanceLock::Result::held);
    // Both locks live in this process, so the holder reported to the refused one is our own id.
    EXPECT_EQ(second.holder_pid(), ::getpid());
    first.release();
    EXPECT_EQ(second.acquire(path("stelor.lck").c_str()), platform::InstanceLock::Result::acquired);
}

TEST_F(InstanceLockTest, ALinkOrAFolderInThePlaceOfTheLockFileIsRefused) {
    // Two working folders whose lock files link to one file would each take a lock of its own
    // name; a dangling link would be no lock at all.
    std::ofstream(path("shared.lck")) << "";
    fs::create_symlink(path("shared.lck"), path("linked.lck"));
    fs::create_symlink(path("nowhere.lck"), path("dangling.lck"));
    fs::create_directory(path("folder.lck"));
    for (const char* name : {"linked.lck", "dangling.lck", "folder.lck"}) {
        platform::InstanceLock lock;
        EXPECT_EQ(lock.acquire(path(name).c_str()), platform::InstanceLock::Result::not_file)
            << name;
    }
    // Creating a file through a dangling link would make the link's target, so its absence shows
    // the refusal left nothing behind.
    EXPECT_FALSE(fs::exists(path("nowhere.lck")));
}

TEST_F(InstanceLockTest, AFolderThatCannotHoldTheFileIsNoFile) {
    platform::InstanceLock lock;
    EXPECT_EQ(lock.acquire(path("missing/stelor.lck").c_str()),
              platform::InstanceLock::Result::no_file);
}

} // namespace
