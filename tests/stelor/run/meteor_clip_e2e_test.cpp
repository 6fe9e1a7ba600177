// The meteor clips of a simulated night, read back by FFmpeg's own tools: every clip has the
// meteor's frames at the grab size, and its first and last frames (lossless) are the saved
// single frames, time stamp included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

// Returns the raw wait status, not an exit code, so only the comparison with 0 is meaningful.
int shell(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// The pixels of an 8-bit grey BMP whose rows need no padding, top row first.
std::string bmp_pixels(const fs::path& p, int width, int height) {
    std::string file = read_file(p);
    const std::size_t size = static_cast<std::size_t>(width) * height;
    // 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes. At
    // 384 by 288 the file must have 1078 + 110592 = 111670 bytes; for another size the result is
    // empty, which the caller's size check catches.
    if (file.size() != 1078 + size) return "";
    std::string top_first(size, '\0');
    // BMP stores the bottom row first, so output row 0 is copied from stored row 287, at offset
    // 1078 + 287 * 384 = 111286.
    for (int y = 0; y < height; ++y)
        top_first.replace(static_cast<std::size_t>(y) * width, width, file,
                          1078 + static_cast<std::size_t>(height - 1 - y) * width, width);
    return top_first;
}

class MeteorClipNight : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("stelor-clips-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // After a failure the folder stays, so that the clips, frames and logs can be looked at.
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_F(MeteorClipNight, EveryClipHoldsTheMeteorsFrames) {
    // At 25 frames per second the meteors start at frames 325 and 400 and last 20 and 15 frames.
    // The gap of 2.2 s between them lets each become an event with its own clip.
    std::ofstream(dir_ / "night.scn")
        << "standard = PAL\ngrab_scale = 1\nduration = 18\nstart = 2020-08-12 22:00:00\n"
           "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\nrotation = 0\n"
           "distortion = 0.01\ntracking = fixed\nbackground = 30\nread_noise = 2.5\n"
           "shot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\nseed = 5\n"
           "config.WaitForDusk = no\nconfig.SaveSingleFrames = yes\nconfig.FileNameRule = 1\n"
           "config.TimeStamp = 2\nconfig.SaveMeteorClip = yes\nconfig.MeteorClipQuality = 0\n"
           "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
           "meteor start=16.0 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n";
    const std::string in_dir = "cd '" + dir_.string() + "' && ";
    // The copies put the data files in the working directory of the run below; they are made only
    // if the simulation succeeded.
    ASSERT_EQ(shell(in_dir + "'" SKYSIM_PROGRAM "' night.scn -o sim --catalog '" STELOR_DATA_DIR
                             "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                             "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                             "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' ."),
              0)
        << read_file(dir_ / "skysim.txt");
    ASSERT_EQ(shell(in_dir + "'" STELOR_PROGRAM "' sim.cfg sim.log </dev/null >console.txt 2>&1"),
              0)
        << read_file(dir_ / "console.txt");
    const std::string log = read_file(dir_ / "sim.log");
    const fs::path night = dir_ / "sim.night/20200812";
    for (int number : {1, 2}) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "me%03i", number);
        const fs::path clip = night / (std::string(prefix) + ".mp4");
        ASSERT_TRUE(fs::exists(clip)) << log;
        EXPECT_FALSE(fs::exists(night / (std::string(prefix) + ".mp4.part")));
        int frames = 0;
        // Counts the saved single frames, the reference for the log, the clip length and the last
        // frame's name. The underscore leaves out the clip itself, me001.mp4.
        for (const auto& entry : fs::directory_iterator(night))
            if (entry.path().filename().string().rfind(std::string(prefix) + "_", 0) == 0) ++frames;
        ASSERT_GE(frames, 5) << log;
        EXPECT_NE(log.find(" Saving clip of meteor #" + std::to_string(number) + " made of " +
                           std::to_string(frames) + " frames ... ok!"),
                  std::string::npos)
            << log;

        // ffprobe counts the frames by decoding them all.
        const fs::path probe = dir_ / "probe.txt";
        ASSERT_EQ(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=codec_name,width,height,nb_read_frames -of "
                        "default=noprint_wrappers=1 '" +
                        clip.string() + "' >'" + probe.string() + "' 2>&1"),
                  0)
            << read_file(probe);
        // Comparing the whole text also catches decoder messages, because standard error goes to
        // the same file.
        EXPECT_EQ(read_file(probe), "codec_name=h264\nwidth=384\nheight=288\nnb_read_frames=" +
                                        std::to_string(frames) + "\n");

        // The decoded luma planes of the first and last frames are the saved single frames.
        const fs::path raw = dir_ / "clip.yuv";
        // -y overwrites the raw file left by the first meteor when the loop reaches the second.
        ASSERT_EQ(shell("ffmpeg -v error -y -i '" + clip.string() + "' -f rawvideo '" +
                        raw.string() + "'"),
                  0);
        const std::string decoded = read_file(raw);
        // In 4:2:0 video the two colour planes add half the luma size: 110592 + 55296 = 165888
        // bytes per frame. The exact size check below thus confirms this layout before any offset
        // relies on it.
        const std::size_t luma = 384u * 288u, frame_size = luma * 3 / 2;
        ASSERT_EQ(decoded.size(), frame_size * frames);
        char last[16];
        // Frame numbers start at 01, so the last one equals the count: 20 frames end with _20.bmp.
        std::snprintf(last, sizeof last, "_%02i.bmp", frames);
        const std::string first_bmp =
            bmp_pixels(night / (std::string(prefix) + "_01.bmp"), 384, 288);
        const std::string last_bmp = bmp_pixels(night / (std::string(prefix) + last), 384, 288);
        // An unexpected BMP gives an empty string, which must stop the test before the comparison.
        ASSERT_EQ(first_bmp.size(), luma);
        ASSERT_EQ(last_bmp.size(), luma);
        EXPECT_TRUE(decoded.compare(0, luma, first_bmp) == 0) << prefix << " first frame";
        // Each frame begins with its luma plane, so with 20 frames the last one starts at 19 *
        // 165888 = 3151872. Testing a bool keeps the raw pixels out of the failure message.
        EXPECT_TRUE(decoded.compare(frame_size * (frames - 1), luma, last_bmp) == 0)
            << prefix << " last frame";
    }
}

} // namespace
