// A simulated night on a small disk of its own (a tmpfs, mounted as root): the oldest nights'
// folders make room before the night, and with deletion off the images stop while the night goes
// on with its log and meteors.csv.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::count_of;
using testing_support::read_file;

constexpr long long mb = 1024 * 1024;

class SmallDiskNight : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-disk-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "disk");
        if (mount("tmpfs", (dir_ / "disk").c_str(), "tmpfs", 0, "size=24m") != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root): the small "
                            "disk's night is not tested";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount2((dir_ / "disk").c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // A folder on the small disk with a file of `size_mb` MB.
    void make_folder(const std::string& name, int size_mb) {
        fs::create_directories(disk() / name);
        std::ofstream(disk() / name / "data.bin", std::ios::binary)
            << std::string(static_cast<std::size_t>(size_mb * mb), 'd');
    }

    long long free_mb() {
        struct statvfs info;
        if (statvfs(disk().c_str(), &info) != 0) return -1;
        return static_cast<long long>(info.f_bavail) * info.f_frsize / mb;
    }

    // Simulates an 18 s night with two bright meteors whose frames are saved, BaseDirectory on
    // the small disk, and runs stelor on it; returns its exit code.
    int run_night(const std::string& extra_keys) {
        std::ofstream(dir_ / "night.scn")
            << "standard = PAL\ngrab_scale = 1\nduration = 18\nstart = 2020-08-12 22:00:00\n"
               "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
               "rotation = 0\ndistortion = 0.01\ntracking = fixed\nbackground = 30\n"
               "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
               "seed = 5\nconfig.WaitForDusk = no\nconfig.SaveSingleFrames = yes\n"
               "config.SaveSumImage = yes\nconfig.FileNameRule = 1\nconfig.SaveMeteorClip = yes\n"
               "config.BaseDirectory = disk\n"
            << extra_keys
            << "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
               "meteor start=16.0 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n";
        const std::string in_dir = "cd '" + dir_.string() + "' && ";
        const std::string sim = in_dir +
                                "'" SKYSIM_PROGRAM "' night.scn -o sim --catalog '" STELOR_DATA_DIR
                                "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                                "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                                "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        if (std::system(sim.c_str()) != 0) {
            ADD_FAILURE() << read_file(dir_ / "skysim.txt");
            return -1;
        }
        const std::string night =
            in_dir + "'" STELOR_PROGRAM "' sim.cfg sim.log </dev/null >console.txt 2>&1";
        const int status = std::system(night.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path disk() const { return dir_ / "disk"; }
    std::string log() { return read_file(dir_ / "sim.log"); }
    // The ends of the console output and the log, for a failing test.
    std::string why() {
        const std::string c = read_file(dir_ / "console.txt"), l = log();
        return "console: " + c.substr(c.size() > 3000 ? c.size() - 3000 : 0) +
               "\nlog: " + l.substr(l.size() > 6000 ? l.size() - 6000 : 0);
    }
    int files_starting(const fs::path& folder, const std::string& prefix) {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
        return n;
    }

    fs::path dir_;
    bool mounted_ = false;
};

TEST_F(SmallDiskNight, TheOldestNightsFoldersMakeRoomAndNothingElseGoes) {
    make_folder("20200801", 4);
    make_folder("20200802", 4);
    make_folder("20200805", 1);
    make_folder("photos", 2);
    make_folder("2020080", 1); // not a date
    // A link inside an old night is removed, never followed; a link named like a night stays.
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere/keep.txt") << "outside the disk";
    fs::create_directory_symlink(dir_ / "elsewhere", disk() / "20200801/link");
    fs::create_directory_symlink(dir_ / "elsewhere", disk() / "20200803");
    // Deleting both old nights, not one, brings the free space above the limit.
    const long long limit_mb = free_mb() + 6;
    ASSERT_EQ(run_night("config.MinimumFreeDiskMB = " + std::to_string(limit_mb) +
                        "\nconfig.DeleteOldNights = yes\n"),
              0)
        << why();
    const std::string text = log();
    EXPECT_FALSE(fs::exists(disk() / "20200801"));
    EXPECT_FALSE(fs::exists(disk() / "20200802"));
    for (const char* kept : {"20200805", "photos", "2020080", "20200812"})
        EXPECT_TRUE(fs::is_directory(disk() / kept)) << kept << "\n" << why();
    EXPECT_TRUE(fs::is_symlink(disk() / "20200803"));
    EXPECT_TRUE(fs::exists(dir_ / "elsewhere/keep.txt"));
    const std::size_t first = text.find("Deleting old night '20200801' for disk space ... ok! (");
    const std::size_t second = text.find("Deleting old night '20200802' for disk space ... ok! (");
    EXPECT_NE(first, std::string::npos) << why();
    EXPECT_NE(second, std::string::npos) << why();
    EXPECT_LT(first, second);
    EXPECT_EQ(count_of(text, "Deleting old night"), 2) << why();
    EXPECT_EQ(count_of(text, "no more images and clips are saved"), 0) << why();
    EXPECT_NE(text.find("Free disk space: "), std::string::npos) << why();
    // The night saved its meteors' images on the room made.
    EXPECT_GE(files_starting(disk() / "20200812", "me001_"), 5) << why();
    EXPECT_TRUE(fs::exists(disk() / "20200812/me002.mp4")) << why();
}

TEST_F(SmallDiskNight, WithDeletionOffImagesStopAndTheNightGoesOn) {
    make_folder("20200801", 4);
    const long long limit_mb = free_mb() + 2;
    ASSERT_EQ(run_night("config.MinimumFreeDiskMB = " + std::to_string(limit_mb) + "\n"), 0)
        << why();
    const std::string text = log();
    EXPECT_TRUE(fs::is_directory(disk() / "20200801")); // the default keeps old nights
    EXPECT_EQ(count_of(text, "Deleting old night"), 0) << why();
    EXPECT_EQ(count_of(text, "WARNING: Less than " + std::to_string(limit_mb) +
                                 " MB free disk space: no more images and clips are saved; "
                                 "detection goes on!\n"),
              1)
        << why();
    // Both meteors are detected and recorded; none of their images or clips is written.
    EXPECT_NE(text.find(" Meteor #1 "), std::string::npos) << why();
    EXPECT_NE(text.find(" Meteor #2 "), std::string::npos) << why();
    const fs::path night = disk() / "20200812";
    for (const auto& entry : fs::directory_iterator(night)) {
        const std::string ext = entry.path().extension().string();
        const bool meteor = entry.path().filename().string().rfind("me", 0) == 0;
        EXPECT_FALSE(meteor && (ext == ".bmp" || ext == ".mp4")) << entry.path();
    }
    EXPECT_TRUE(fs::exists(night / "me001.inf")); // the meteors' data files are written
    EXPECT_TRUE(fs::exists(night / "me002.inf"));
    const std::string csv = read_file(night / "meteors.csv");
    EXPECT_EQ(count_of(csv, "\n"), 3) << csv; // the header and both meteors
    EXPECT_NE(text.find("Freeing resources and finishing ... ok!"), std::string::npos) << why();
}

} // namespace
