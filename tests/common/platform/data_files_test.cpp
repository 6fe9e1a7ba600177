/*
 * Checks how the folders that hold data files are worked out and searched. The first two tests
 * give executable paths, and the running process itself, to the path functions and compare the
 * strings that come back. The fixture then builds a throwaway tree, writes its two folders
 * straight into a DataPlaces and hands that to the lookup and to the message text. Folder strings
 * end in a slash; an empty one means no installed folder or, for the working folder, the current
 * directory.
 */
#include "common/platform/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace pf = platform;

TEST(DataFiles, TheInstalledFolderIsShareStelorOfTheProgramsPrefix) {
    struct Case {
        const char* exe;
        const char* installed;
    } cases[] = {
        {"/usr/local/bin/stelor", "/usr/local/share/stelor/"},
        {"/opt/station/bin/kalibron", "/opt/station/share/stelor/"},
        {"/bin/stelor", "/share/stelor/"},
        {"stelor", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The "x" shows that an empty result is really written and not just left over.
        char out[256] = "x";
        pf::installed_data_directory(c.exe, out, sizeof out);
        EXPECT_STREQ(out, c.installed) << c.exe;
    }
    char small[8] = "x"; // a folder that does not fit is no folder
    // The full result needs 24 characters and a terminator; with 8 bytes it is emptied, not cut
    // short.
    pf::installed_data_directory("/usr/local/bin/stelor", small, sizeof small);
    EXPECT_STREQ(small, "");
}

TEST(DataFiles, TheRunningProgramsFolderComesFromItsExecutable) {
    char self[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string expected =
        (fs::path(self).parent_path().parent_path() / "share/stelor/").string();
    const pf::DataPlaces places = pf::data_places("/some/folder");
    EXPECT_STREQ(places.working, "/some/folder/");
    EXPECT_EQ(std::string(places.installed), expected);
    EXPECT_STREQ(pf::data_places(nullptr).working, "");
}

class DataFileLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart.
        root_ = fs::temp_directory_path() / ("data-files-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "prefix/share/stelor");
        std::snprintf(places_.working, sizeof places_.working, "%s/work/", root_.c_str());
        std::snprintf(places_.installed, sizeof places_.installed, "%s/prefix/share/stelor/",
                      root_.c_str());
    }
    void TearDown() override { fs::remove_all(root_); }
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // lookup.
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path root_;
    pf::DataPlaces places_;
};

TEST_F(DataFileLookup, TheWorkingDirectoryComesFirstThenTheInstalledFolder) {
    char path[1024];
    // Even on failure the path is filled, with the candidate in the working folder.
    EXPECT_FALSE(pf::find_data_file(places_, "stelor.shw", path, sizeof path));
    EXPECT_EQ(std::string(path), (root_ / "work/stelor.shw").string());

    touch(root_ / "prefix/share/stelor/stelor.shw");
    EXPECT_TRUE(pf::find_data_file(places_, "stelor.shw", path, sizeof path));
    EXPECT_EQ(std::string(path), (root_ / "prefix/share/stelor/stelor.shw").string());

    touch(root_ / "work/stelor.shw");
    EXPECT_TRUE(pf::find_data_file(places_, "stelor.shw", path, sizeof path));
    EXPECT_EQ(std::string(path), (root_ / "work/stelor.shw").string());
}

TEST_F(DataFileLookup, TheMessageOfAMissingFileNamesBothPlaces) {
    char text[2200];
    pf::missing_places_text(places_, text, sizeof text);
    EXPECT_EQ(std::string(text), " (neither in '" + (root_ / "work/").string() + "' nor in '" +
                                     (root_ / "prefix/share/stelor/").string() + "')");
    // The current directory is named by its path.
    pf::DataPlaces here = places_;
    here.working[0] = '\0';
    pf::missing_places_text(here, text, sizeof text);
    EXPECT_EQ(std::string(text), " (neither in '" + fs::current_path().string() + "/' nor in '" +
                                     (root_ / "prefix/share/stelor/").string() + "')");
    // Without an installed folder the wording changes to a single place.
    here.installed[0] = '\0';
    pf::missing_places_text(here, text, sizeof text);
    EXPECT_EQ(std::string(text), " (not in '" + fs::current_path().string() + "/')");
}

} // namespace
