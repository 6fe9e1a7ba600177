// The meteor data file: its name, its header and the frame lines around the measured points.
#include "stelor/meteor/meteor_data_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(MeteorDataFile, NamesByNumberOrByTheFirstTime) {
    char name[32];
    stelor::meteor::meteor_data_file_name(7, "23:59:59", 1, name, sizeof name);
    EXPECT_STREQ(name, "me007.inf");
    stelor::meteor::meteor_data_file_name(7, "23:59:59", 2, name, sizeof name);
    EXPECT_STREQ(name, "235959.inf");
    stelor::meteor::meteor_data_file_name(7, "23:59:59", 2, name, sizeof name, 1);
    EXPECT_STREQ(name, "235959_1.inf");
    stelor::meteor::meteor_data_file_name(7, "23:59:59", 1, name, sizeof name, 3);
    EXPECT_STREQ(name, "me007_3.inf");
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A data file is whole or absent: a disk that fills while it is written (a file size limit in a
// child process) leaves no short file under its name, nor a temporary one, and an older file of
// the name as it was.
TEST(MeteorDataFile, AFullDiskLeavesNoShortFileUnderItsName) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("data_file_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::int32_t frame[2] = {10, 11}, rejected[2] = {};
    float seconds[2] = {1.0f, 1.04f}, mag[2] = {1.0f, 1.0f}, x[2] = {10.0f, 14.0f},
          y[2] = {20.0f, 20.0f}, sky[2] = {1.0f, 1.0f}, ring[602] = {};
    stelor::meteor::MeteorData d;
    d.date_text = "12.08.2026";
    d.first_time = "22:10:01";
    d.reference_stars = "station.ref";
    d.points = 2;
    d.frame = frame;
    d.seconds = seconds;
    d.magnitude = mag;
    d.x = x;
    d.y = y;
    d.ra_hours = d.dec_deg = d.fitted_ra_hours = d.fitted_dec_deg = sky;
    d.rejected = rejected;
    d.frame_buffer_count = 100;
    d.current_frame = 11;
    d.time_ring = ring;
    d.pixel_to_sky = [](float, float, float& r, float& de) { r = de = 0.0f; };

    const fs::path whole = dir / "221001.inf";
    ASSERT_EQ(stelor::meteor::save_meteor_data(whole.c_str(), d), image::WriteStatus::ok);
    EXPECT_EQ(file_text(whole).rfind("AppearanceDate 12.08.2026\nAppearanceTime 22:10:01\n", 0),
              0u);

    const fs::path fresh = dir / "221002.inf";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool fresh_failed =
            stelor::meteor::save_meteor_data(fresh.c_str(), d) == image::WriteStatus::write_failed;
        const bool old_failed =
            stelor::meteor::save_meteor_data(whole.c_str(), d) == image::WriteStatus::write_failed;
        _exit(fresh_failed && old_failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save reported success";
    EXPECT_FALSE(fs::exists(fresh)) << fs::file_size(fresh) << " bytes under the name";
    EXPECT_FALSE(fs::exists(dir / "221002.inf.tmp"));
    EXPECT_EQ(file_text(whole).rfind("AppearanceDate 12.08.2026\nAppearanceTime 22:10:01\n", 0),
              0u);
    fs::remove_all(dir);
}

TEST(MeteorDataFile, TenPointsWithThreeFramesBeforeAndTwoAfter) {
    // c = (Fn - F0) + pre + post + 1 = 9 + 3 + 2 + 1 = 15 frame lines after the column header.
    // A meteor of 10 points in frames 100..109, 4 pixels a frame to the right, across a minute.
    const int n = 10;
    std::int32_t frame[n], rejected[n] = {};
    float seconds[n], mag[n], x[n], y[n], ra[n], dec[n], fitted_ra[n], fitted_dec[n];
    for (int i = 0; i < n; ++i) {
        frame[i] = 100 + i;
        seconds[i] = 59.84f + 0.04f * i; // passes 60 after point 4
        mag[i] = 2.0f;
        x[i] = 50.0f + 4.0f * i;
        y[i] = 100.0f;
        ra[i] = 3.0f + 0.01f * i;
        dec[i] = 50.0f - 0.1f * i;
        fitted_ra[i] = 3.5f + 0.01f * i; // the fitted trail differs from every measured point
        fitted_dec[i] = 49.0f - 0.1f * i;
    }
    rejected[3] = 1;
    float ring[602] = {};
    for (int f = 97; f < 100; ++f) ring[f] = 59.84f - 0.04f * (100 - f);
    stelor::meteor::MeteorData d;
    d.date_text = "12.08.2026";
    d.first_time = "22:10:59";
    d.reference_stars = "station.ref";
    d.points = n;
    d.frame = frame;
    d.seconds = seconds;
    d.magnitude = mag;
    d.x = x;
    d.y = y;
    d.ra_hours = ra;
    d.dec_deg = dec;
    d.fitted_ra_hours = fitted_ra;
    d.fitted_dec_deg = fitted_dec;
    d.rejected = rejected;
    d.pre_frames = 3;
    d.post_frames = 2;
    d.frame_buffer_count = 100;
    d.current_frame = 109; // the frames after the meteor lie ahead
    d.current_seconds = 0.20f;
    d.time_ring = ring;
    d.pixel_to_sky = [](float, float, float& r, float& de) {
        r = 1.0f;
        de = 2.0f;
    };
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(stelor::meteor::write_meteor_data(f, d));
    std::rewind(f);
    std::string text;
    char line[256];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, f) != nullptr) lines.push_back(line);
    std::fclose(f);
    ASSERT_EQ(lines.size(), 5u + 15u);
    EXPECT_EQ(lines[0], "AppearanceDate 12.08.2026\n");
    EXPECT_EQ(lines[3], "FrameCount 15\n");
    // Three frames before: estimated positions 12, 8, 4 pixels before the first point.
    EXPECT_EQ(lines[5], "01  59.720 ----  0.099  0.652    1.0000    2.000  -----  -----  --------  "
                        "-------  no\n");
    // Measured position and sky position, then the fitted sky position, then the fit's use.
    EXPECT_EQ(lines[8],
              "04  59.840  2.0  0.131  0.652    3.0000   50.000  -----  -----    3.5000   "
              "49.000  yes\n");
    // Point 4 was dropped by the fit.
    EXPECT_EQ(lines[11],
              "07  59.960  2.0  0.162  0.652    3.0300   49.700  -----  -----    3.5300   "
              "48.700  no\n");
    // Seconds reduced below 60.
    EXPECT_EQ(lines[12],
              "08   0.000  2.0  0.172  0.652    3.0400   49.600  -----  -----    3.5400   "
              "48.600  yes\n");
    // Two frames after: times from the frame rate, positions extrapolated.
    EXPECT_EQ(lines[18],
              "14   0.240 ----  0.235  0.652    1.0000    2.000  -----  -----  --------  "
              "-------  no\n");
    EXPECT_EQ(lines[19],
              "15   0.280 ----  0.245  0.652    1.0000    2.000  -----  -----  --------  "
              "-------  no\n");
}

} // namespace
