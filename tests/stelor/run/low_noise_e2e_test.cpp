// End to end: the detection program on the video of today's digital cameras. A PAL night at grab
// scale 2 with one meteor whose brightest pixel is about six times the noise, 1.5 s after the
// start of recognition: with 1 grey level of read noise as rendered (lossless; half a grey level
// after the reduction to the working size), and with 2.5 grey levels as a 720p H.264 stream of a
// camera (8 Mbit/s) that the program scales back to the grab size.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stelor/output/temp_dir.h"

namespace {

using testing_support::count_of;
using testing_support::read_file;

namespace fs = std::filesystem;

struct Clip {
    const char* name;
    const char* read_noise; // grey levels at the grab size
    const char* encode;     // ffmpeg output options, or null for the rendered video itself
};

class LowNoiseNight : public ::testing::TestWithParam<Clip> {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-low-noise-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // Runs a shell command in the test folder; true when it succeeds.
    bool shell(const std::string& command) {
        const std::string cmd = "cd '" + dir_.string() + "' && " + command;
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    fs::path dir_;
};

TEST_P(LowNoiseNight, TheFirstMeteorIsFoundAndNothingElse) {
    std::ofstream(dir_ / "low.scn")
        << "standard = PAL\ngrab_scale = 2\nduration = 15\nstart = 2020-08-12 01:30:00\n"
           "site = 48.1 11.6 520\ncentre_radec = 3.5 60\nfov = 30\nbackground = 30\n"
           "read_noise = "
        << GetParam().read_noise
        << "\nshot_gain = 0.002\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
           "seed = 11\noutput = mkv\n"
           "meteor start=13.0 duration=0.5 mag=3.0 from=pixel:150,100 to=pixel:230,150\n";
    ASSERT_TRUE(shell("'" SKYSIM_PROGRAM "' low.scn -o low --catalog '" STELOR_DATA_DIR
                      "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                      "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                      "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' ."))
        << read_file(dir_ / "skysim.txt");
    if (GetParam().encode != nullptr) {
        ASSERT_TRUE(shell(std::string("ffmpeg -v error -y -i low.mkv ") + GetParam().encode +
                          " camera.mp4 >ffmpeg.txt 2>&1"))
            << read_file(dir_ / "ffmpeg.txt");
        std::string config = read_file(dir_ / "low.cfg");
        const std::size_t at = config.find("\nVideoInput ");
        ASSERT_NE(at, std::string::npos);
        config.replace(at + 1, config.find('\n', at + 1) - at - 1,
                       "VideoInput = " + (dir_ / "camera.mp4").string());
        std::ofstream(dir_ / "low.cfg") << config;
    }
    ASSERT_TRUE(shell("'" STELOR_PROGRAM "' low.cfg low.log </dev/null >console.txt 2>&1"))
        << read_file(dir_ / "console.txt");
    const std::string log = read_file(dir_ / "low.log");
    EXPECT_NE(log.find("01:30:11 Start recognition\n"), std::string::npos) << log;
    // Of the lossless night the noise map with whole grey levels saw 0, 1 or 3 grey levels of
    // noise, and the meteor of six times the noise was lost as often as not.
    EXPECT_EQ(count_of(log, " Meteor #"), 1) << log;
    EXPECT_NE(log.find("01:30:13 Meteor #1 at ("), std::string::npos) << log;
    // The start settles: no alarm about the start threshold and no flash from the first frames.
    EXPECT_EQ(count_of(log, "Too low start threshold"), 0) << log;
    EXPECT_EQ(count_of(log, " Flash #"), 0) << log;
    // The recognition threshold after the settling: the noise's own, not the start value.
    const std::string history = read_file(dir_ / "threshold.txt");
    EXPECT_EQ(history.rfind("01:30:00 1.00\n01:30:12 ", 0), 0u) << history;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, LowNoiseNight,
    ::testing::Values(Clip{"lossless", "1.0", nullptr},
                      Clip{"h264_720p", "2.5",
                           "-vf scale=1280:720 -c:v libx264 -preset ultrafast -b:v 8M "
                           "-pix_fmt yuv420p"}),
    [](const ::testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

} // namespace
