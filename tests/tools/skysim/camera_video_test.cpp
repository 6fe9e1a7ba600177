// The video of a camera of its own frame size: meteors where the truth says after the scaling
// the detection program applies, lossy H.264 at the set bitrate, and the named-pipe feeder that
// makes a file a live source.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using skysim_test::read_lines;
using skysim_test::run;

constexpr int kGrabWidth = 768, kGrabHeight = 576, kWidth = 384, kHeight = 288;
constexpr int kFrames = 50;

std::string* dir = nullptr;
std::string* catalog = nullptr;

/// Writes a two-second scenario at 854 x 480 with one bright meteor (or none) and renders it.
std::string render(const std::string& name, const char* output, bool meteor) {
    const std::string scn = *dir + "/" + name + ".scn";
    FILE* f = std::fopen(scn.c_str(), "w");
    if (f == nullptr) return "";
    std::fprintf(f,
                 "duration = 2\nframe_size = 854 480\noutput = %s\nbitrate = 2M\n"
                 "read_noise = 0.6\nshot_gain = 0\nbackground = 20\ncentre_altaz = 60 90\n"
                 "seed = 5\n%s",
                 output,
                 meteor ? "meteor start=0.3 duration=1.2 mag=0 from=pixel:60,50 "
                          "to=pixel:300,230 shape=flat\n"
                        : "");
    std::fclose(f);
    const std::string prefix = *dir + "/" + name;
    std::string out;
    const int code = run(std::string(SKYSIM_EXE) + " " + scn + " -o " + prefix + " --catalog " +
                             *catalog + " 2>&1",
                         &out);
    EXPECT_EQ(code, 0) << out;
    return prefix;
}

/// Frames of a video scaled to the grab size as the detection program scales it (luma, area
/// averaging), as grey bytes; `input` may be a named pipe.
std::string grab_frames(const std::string& input) {
    std::string out;
    run("timeout 60 ffmpeg -nostdin -v error -i " + input +
            " -vf extractplanes=y,scale=768:576:flags=area -f rawvideo -pix_fmt gray pipe:1",
        &out);
    return out;
}

/// "key=value" lines of ffprobe about the first video stream and the file.
std::map<std::string, std::string> probe(const std::string& path) {
    std::string out;
    run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,codec_name,pix_fmt,nb_read_frames:format=bit_rate -of "
        "default=noprint_wrappers=1 " +
            path,
        &out);
    std::map<std::string, std::string> v;
    std::istringstream s(out);
    std::string line;
    while (std::getline(s, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return v;
}

class CameraVideoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new std::string(skysim_test::make_temp_dir("camera"));
        catalog = new std::string(skysim_test::write_synthetic_catalog(*dir, 20000));
    }
    static void TearDownTestSuite() {
        delete catalog;
        delete dir;
        catalog = dir = nullptr;
    }
};

TEST_F(CameraVideoTest, MeteorLandsWhereTheTruthSaysAfterTheScalingToTheGrabSize) {
    const std::string with = render("with", "y4m", true);
    const std::string without = render("without", "y4m", false);
    const std::string a = grab_frames(with + ".y4m"), b = grab_frames(without + ".y4m");
    const size_t grab = static_cast<size_t>(kGrabWidth) * kGrabHeight;
    ASSERT_EQ(a.size(), kFrames * grab);
    ASSERT_EQ(b.size(), a.size());
    // The truth's working positions, by frame.
    std::map<int, std::pair<double, double>> truth;
    for (const std::string& line : read_lines(with + ".truth.csv")) {
        if (line.rfind("meteor,", 0) != 0) continue;
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string w; std::getline(s, w, ',');) f.push_back(w);
        truth[std::stoi(f[2])] = {std::stod(f[5]), std::stod(f[6])};
    }
    ASSERT_GE(truth.size(), 25u);
    int checked = 0;
    for (const auto& [n, xy] : truth) {
        // The detection program's working pixel: grab columns 2x, 2x+1 of rows 2y and 2y+2.
        auto signal = [&](int x, int y) {
            const size_t base = static_cast<size_t>(n) * grab;
            const int lower = std::min(2 * y + 2, kGrabHeight - 1);
            double s = 0;
            for (const int row : {2 * y, lower})
                for (const int col : {2 * x, 2 * x + 1}) {
                    const size_t i = base + static_cast<size_t>(row) * kGrabWidth + col;
                    s += static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
                }
            return s / 4;
        };
        const int cx = static_cast<int>(std::lround(xy.first)),
                  cy = static_cast<int>(std::lround(xy.second));
        if (cx < 12 || cy < 12 || cx >= kWidth - 12 || cy >= kHeight - 12) continue;
        double s = 0, sx = 0, sy = 0;
        for (int y = cy - 12; y <= cy + 12; ++y)
            for (int x = cx - 12; x <= cx + 12; ++x) {
                const double d = signal(x, y);
                if (d <= 1) continue;
                s += d, sx += d * x, sy += d * y;
            }
        ASSERT_GT(s, 0) << "frame " << n;
        EXPECT_NEAR(sx / s, xy.first, 0.1) << "frame " << n;
        EXPECT_NEAR(sy / s, xy.second, 0.1) << "frame " << n;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST_F(CameraVideoTest, LossyH264HasTheFrameSizeCodecAndBitrate) {
    const std::string prefix = render("lossy", "h264-lossy", true);
    auto v = probe(prefix + ".mkv");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "854");
    EXPECT_EQ(v["height"], "480");
    EXPECT_EQ(v["pix_fmt"], "yuvj420p");
    EXPECT_EQ(v["nb_read_frames"], std::to_string(kFrames));
    // Noise fills the stream up to the bitrate: within a quarter of it over two seconds.
    ASSERT_FALSE(v["bit_rate"].empty());
    const double rate = std::stod(v["bit_rate"]);
    EXPECT_GT(rate, 0.75 * 2e6);
    EXPECT_LT(rate, 1.25 * 2e6);
}

TEST_F(CameraVideoTest, FifoFeederDeliversEveryFrameUnchanged) {
    const std::string prefix = render("feed", "h264-lossy", true);
    const std::string fifo = *dir + "/camera.fifo";
    ASSERT_EQ(run("mkfifo " + fifo), 0);
    const std::string direct = grab_frames(prefix + ".mkv");
    ASSERT_EQ(direct.size(), static_cast<size_t>(kFrames) * kGrabWidth * kGrabHeight);
    // The feeder waits for the reader; both are bounded against a hang.
    std::string fed;
    run("timeout 60 /usr/bin/python3 " SKYSIM_TEST_DIR "/../../../bench/detect/fifo_feed.py " +
            prefix + ".mkv " + fifo + " & " + "timeout 60 ffmpeg -nostdin -v error -i " + fifo +
            " -vf extractplanes=y,scale=768:576:flags=area -f rawvideo -pix_fmt gray pipe:1; "
            "wait",
        &fed);
    EXPECT_EQ(fed.size(), direct.size());
    EXPECT_TRUE(fed == direct) << "the frames through the pipe differ from the file's";
}

} // namespace
