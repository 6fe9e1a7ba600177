/*
 * Checks video input from naming and classifying a source, through opening and decoding it, to the
 * grab protocol and its behaviour when data stops coming. Inputs are clips made on the spot, a
 * named pipe fed by a thread and a small HTTP server on the loopback interface. Their pictures
 * mostly follow video_test::pattern(x, y, n), so a grabbed pixel shows which frame it came from.
 * start_grab begins filling one of two buffers and wait_grab hands back that frame, which has to
 * be read or copied before its buffer is grabbed into again. Recorded inputs must finish with an
 * end_of_input frame, while live ones must repeat their last frame.
 */
#include "common/platform/video_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/platform/capture_controls.h"
#include "common/platform/default_video_input.h"
#include "common/platform/media_time.h"
#include "common/platform/video_input_kind.h"
#include "video_test_files.h"

namespace {

using platform::VideoFrame;
using platform::VideoSource;
using platform::VideoStandard;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot upset the time limits in the stall
// tests.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps each message as its own entry, so a test can check the number and the order of messages as
// well as their text.
struct RecordingSink : core::MessageSink {
    std::vector<std::string> messages;
    void message(const char* text) override { messages.emplace_back(text); }
};

// One grabbed frame kept by the test: the pixels copied out of the grab buffer.
struct Grabbed {
    // The pixels pointer in here still refers to the grab buffer, which a later grab fills again;
    // compare pictures through the copy below.
    VideoFrame info;
    // One grey byte per pixel, row by row: pixel (x, y) is at y * width + x.
    std::vector<std::uint8_t> pixels;
};

// Grabs like the frame loop: wait for the running grab, start the next one into the other
// buffer, then look at the finished frame. Stops after the end of the input or `limit` frames.
std::vector<Grabbed> grab_all(VideoSource& source, int limit = 1000) {
    // Gets one entry more than the clip has pictures, because the end_of_input frame is kept too:
    // 10 pictures give 11 entries.
    std::vector<Grabbed> out;
    int buffer = 0;
    // A grab must be running before the loop, since wait_grab without one only returns the frame
    // it already has.
    EXPECT_TRUE(source.start_grab(buffer));
    for (int i = 0; i < limit; ++i) {
        const VideoFrame& f = source.wait_grab();
        // Switches 0 and 1. The frame f is still being read below, so the next grab must go into
        // the other buffer.
        buffer ^= 1;
        EXPECT_TRUE(source.start_grab(buffer));
        // Copies width * height bytes now, as two passes later this buffer is filled again.
        Grabbed g{f, std::vector<std::uint8_t>(f.pixels, f.pixels + f.width * f.height)};
        out.push_back(std::move(g));
        if (f.end_of_input) break;
    }
    // The last pass left a grab running. Waiting for it leaves the source idle, so that callers
    // can call start_grab again.
    source.wait_grab();
    return out;
}

// Grabber numbers count from 1 and device numbers from 0, so 4 gives /dev/video3. Zero and
// negative numbers fall back to the first device.
TEST(DefaultVideoInput, NamesTheDeviceOfTheGrabberNumber) {
    const struct {
        int number;
        const char* text;
    } cases[] = {{0, "/dev/video0"}, {-999, "/dev/video0"}, {1, "/dev/video0"},
                 {2, "/dev/video1"}, {4, "/dev/video3"},    {12, "/dev/video11"}};
    for (const auto& c : cases) {
        char text[32];
        ASSERT_TRUE(platform::default_video_input(c.number, text, sizeof text));
        EXPECT_STREQ(text, c.text) << c.number;
    }
    // "/dev/video0" needs 12 bytes with its terminator, so 8 are too few and the call must report
    // failure instead of a cut name.
    char small[8];
    EXPECT_FALSE(platform::default_video_input(1, small, sizeof small));
}

TEST(VideoInputKind, TellsFilesDevicesPipesAndStreamsApart) {
    video_test::VideoFolder folder;
    const std::string fifo = folder.path() + "/pipe";
    // Nothing in the name marks a pipe, so a real one has to exist. A path that does not exist is
    // expected to count as a file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string input;
        platform::VideoInputKind kind;
    } cases[] = {
        {"rtsp://camera.local/stream", platform::VideoInputKind::network},
        {"http://127.0.0.1:8080/video.mjpg", platform::VideoInputKind::network},
        {"file:///data/night.mkv", platform::VideoInputKind::file},
        {"/dev/video0", platform::VideoInputKind::capture},
        {"/dev/null", platform::VideoInputKind::capture},
        {"night.mkv", platform::VideoInputKind::file},
        {"/no/such/night.y4m", platform::VideoInputKind::file},
        {fifo, platform::VideoInputKind::fifo},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::classify_video_input(c.input.c_str()), c.kind) << c.input;
    }
    EXPECT_FALSE(platform::is_live(platform::VideoInputKind::file));
    EXPECT_TRUE(platform::is_live(platform::VideoInputKind::fifo));
}

// A setting of 0..255 is spread over minimum..maximum and then put on a step. For example 100 on
// 0..100 gives 39.2, and with step 5 the nearest step is 40. Settings outside 0..255 are clamped
// first (300 acts as 255), a step of 0 acts as 1, and the result must not pass the maximum: 255 on
// 0..100 with step 3 gives 99.
TEST(CaptureControls, MapsSettingsLinearlyOntoTheControlRange) {
    const struct {
        int value, minimum, maximum, step, expected;
    } cases[] = {
        {0, 0, 255, 1, 0},         {255, 0, 255, 1, 255},     {128, 0, 255, 1, 128},
        {0, -64, 64, 1, -64},      {255, -64, 64, 1, 64},     {128, -64, 64, 1, 0},
        {255, 0, 65535, 1, 65535}, {128, 0, 65535, 1, 32896}, {100, 0, 100, 5, 40},
        {255, 0, 100, 3, 99},      {300, 0, 100, 1, 100},     {-5, 10, 20, 1, 10},
        {128, 7, 7, 1, 7},         {128, 0, 10, 0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::map_control_value(c.value, c.minimum, c.maximum, c.step), c.expected)
            << c.value << " on " << c.minimum << ".." << c.maximum << " step " << c.step;
    }
}

TEST(CaptureControls, RefusesDevicesWithoutVideoControls) {
    platform::CaptureControls controls;
    // Setting a control before any device is open must fail quietly.
    EXPECT_FALSE(controls.set(platform::CaptureControl::brightness, 128));
    EXPECT_FALSE(controls.open("/no/such/video9"));
    // /dev/null opens like any device but has no video controls, so a successful open does not
    // promise that set will work.
    ASSERT_TRUE(controls.open("/dev/null"));
    EXPECT_FALSE(controls.set(platform::CaptureControl::brightness, 128));
    EXPECT_FALSE(controls.set(platform::CaptureControl::contrast, 128));
    controls.close();
    EXPECT_FALSE(controls.is_open());
}

TEST(MediaTime, SnapsCoarseTimeStampsOntoTheFrameGrid) {
    // A period is num / den seconds, here about 33.37 ms. Keeping it as a fraction lets frame
    // times be compared exactly, without a tolerance.
    const platform::FramePeriod ntsc{1001, 30000};
    // One frame lasts 40 ms, so the 0.06 s used at the end is frame 1.5, as far off the grid as a
    // time can be.
    const platform::FramePeriod pal{1, 25};
    // Matroska keeps milliseconds: 33, 67, 100 ms are NTSC frames 1, 2, 3.
    EXPECT_EQ(platform::snap_to_frame_grid(0.033, ntsc), 1001.0 / 30000.0);
    // Frame 2 is at 66.73 ms and was rounded to 67. The result must be the very double that 2002 /
    // 30000 gives.
    EXPECT_EQ(platform::snap_to_frame_grid(0.067, ntsc), 2002.0 / 30000.0);
    EXPECT_EQ(platform::snap_to_frame_grid(0.100, ntsc), 3003.0 / 30000.0);
    // An hour into the file: frame 107892 stored as 3599.996 s.
    EXPECT_EQ(platform::snap_to_frame_grid(3599.996, ntsc), 107892.0 * 1001.0 / 30000.0);
    EXPECT_EQ(platform::snap_to_frame_grid(0.04, pal), 1.0 / 25.0);
    EXPECT_EQ(platform::snap_to_frame_grid(0.0, pal), 0.0);
    // Off the grid (a variable rate) the time passes unchanged.
    EXPECT_EQ(platform::snap_to_frame_grid(0.06, pal), 0.06);
}

TEST(RisingTime, TimeStampsThatJumpBackGoOnFromTheLastFrame) {
    // Two recordings of three frames each, concatenated: the second starts at 0 again.
    const platform::FramePeriod pal{1, 25};
    // Carries the last time and the shift from call to call, so one stream needs one state for its
    // whole length.
    platform::RisingTime state;
    const double own[] = {0.0, 0.04, 0.08, 0.0, 0.04, 0.08, 1.0};
    // At the fourth entry the own time falls from 0.08 to 0, so it is placed one period after the
    // last frame, at 0.12. That shift of 0.12 stays: 0.04 becomes 0.16 and 1.0 becomes 1.12.
    const double expected[] = {0.0, 0.04, 0.08, 0.12, 0.16, 0.20, 1.12};
    int jumps = 0;
    for (int i = 0; i < 7; ++i) {
        const platform::RisingTimeStep step = platform::rising_time(state, own[i], pal);
        EXPECT_NEAR(step.time_s, expected[i], 1e-9) << i;
        // Adds 1 for a step that jumped back and 0 otherwise.
        jumps += step.jumped_back;
    }
    EXPECT_EQ(jumps, 1); // the forward jump passes unchanged
    // A repeated time stamp also counts as a jump: frame times always rise.
    EXPECT_TRUE(platform::rising_time(state, 1.0, pal).jumped_back);
}

// --- Decoding files -----------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    const char* encoder; // ffmpeg output options
    // Size of the encoded clip. It may differ from the grab size, in which case the source has to
    // scale.
    int file_width;
    int file_height;
    // Must agree with the standard (25 for PAL, 30000/1001 for NTSC), because the test expects
    // frame n at n standard periods.
    const char* rate;
    VideoStandard standard;
    // Multiplies the basic grab size: PAL at 2 is 768 x 576.
    int scale;
    // Allows the bit-exact comparison, which also needs a clip of exactly the grab size.
    bool lossless;
};

// googletest calls this to show the parameter when a case fails.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name << " S=" << c.scale;
}

class DecodeFiles : public testing::TestWithParam<DecodeCase> {};

// Makes a clip of ten known frames, grabs it to the end and checks size, numbering, times and grey
// levels, with strictness depending on whether the case is lossless and unscaled.
TEST_P(DecodeFiles, GiveEveryFrameAtTheGrabSizeWithExactTimes) {
    const DecodeCase& c = GetParam();
    constexpr int frame_count = 10;
    video_test::VideoFolder folder;
    const std::string path =
        folder.make_video(c.name, c.file_width, c.file_height, frame_count, c.rate, c.encoder);
    ASSERT_FALSE(path.empty());

    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(path.c_str(), c.standard, c.scale, error, sizeof error)) << error;
    // The grab size comes from the standard and the scale alone; the size of the clip plays no
    // part.
    const int w = c.scale * (c.standard == VideoStandard::pal ? 384 : 320);
    const int h = c.scale * (c.standard == VideoStandard::pal ? 288 : 240);
    EXPECT_EQ(source.width(), w);
    EXPECT_EQ(source.height(), h);
    EXPECT_TRUE(source.is_recorded());

    const auto frames = grab_all(source);
    // The extra entry is the end_of_input frame that follows the tenth picture.
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(frame_count + 1));
    EXPECT_TRUE(frames.back().info.end_of_input);
    const platform::FramePeriod period = platform::standard_frame_period(c.standard);
    for (int n = 0; n < frame_count; ++n) {
        const Grabbed& g = frames[n];
        ASSERT_EQ(g.info.width, w);
        ASSERT_EQ(g.info.height, h);
        EXPECT_EQ(g.info.index, n);
        EXPECT_FALSE(g.info.end_of_input);
        EXPECT_FALSE(g.info.repeated);
        // Compared without tolerance: the product is formed in integers and divided once, so NTSC
        // frame 3 must be exactly 3003 / 30000.
        EXPECT_EQ(g.info.media_time_s,
                  static_cast<double>(n * period.num) / static_cast<double>(period.den))
            << "frame " << n;
        // Factors from clip to grabbed picture: 384 wide at PAL scale 2 gives 2.0, 640 wide at
        // NTSC scale 1 gives 0.5.
        const double sx = static_cast<double>(w) / c.file_width;
        const double sy = static_cast<double>(h) / c.file_height;
        // Scaling mixes neighbouring pixels and lossy coding alters them, so each pixel can be
        // held to the pattern only when neither happens.
        if (c.lossless && sx == 1.0 && sy == 1.0) {
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += g.pixels[y * w + x] != video_test::pattern(x, y, n);
            EXPECT_EQ(wrong, 0) << "frame " << n;
        }
        // The white square at its scaled place.
        const int cx = static_cast<int>(video_test::square_centre_x(n) * sx);
        const int cy = static_cast<int>(video_test::square_centre_y(n) * sy);
        // A margin below full white allows for loss in coding and scaling.
        EXPECT_GE(g.pixels[cy * w + cx], 235) << "frame " << n;
        // The gradient keeps its grey levels (0..127, not squeezed into video range): nearly
        // every pixel away from the square lies within 4 levels of the pattern.
        int close = 0;
        // Number of pixels compared, which differs with the grab size and the place of the square;
        // the limit below is a share of it.
        int counted = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Goes back from the grabbed pixel to the clip pixel it shows: at factor 2, column
                // 101 belongs to clip column 50.
                const int px = static_cast<int>(x / sx);
                const int py = static_cast<int>(y / sy);
                // The square reaches about 8 pixels from its centre. Leaving out 12 also skips the
                // edge, where scaling and coding blur white into the gradient.
                if (std::abs(px - video_test::square_centre_x(n)) < 12 &&
                    std::abs(py - video_test::square_centre_y(n)) < 12)
                    continue;
                ++counted;
                close += std::abs(g.pixels[y * w + x] - video_test::pattern(px, py, n)) <= 4;
            }
        }
        // A tenth of the pixels may be off, for coding noise. Luma left in the limited video range
        // would fail over large parts of the picture.
        EXPECT_GT(close, counted * 9 / 10) << "frame " << n;
    }
    // The end stays reported and the buffer keeps the last frame.
    EXPECT_EQ(frames.back().pixels, frames[frame_count - 1].pixels);
    // Grabbing after the end is still allowed and must report the end again, neither failing nor
    // blocking.
    ASSERT_TRUE(source.start_grab(0));
    EXPECT_TRUE(source.wait_grab().end_of_input);
}

// The cases mix clips of the grab size with enlarged ones (384 x 288 at scale 2) and shrunk ones
// (640 x 480 at NTSC scale 1). Where the size differs, a lossless case still gets only the
// tolerant checks.
INSTANTIATE_TEST_SUITE_P(
    PalAndNtsc, DecodeFiles,
    testing::Values(
        DecodeCase{"pal.y4m", "-f yuv4mpegpipe -pix_fmt gray", 384, 288, "25", VideoStandard::pal,
                   1, true},
        DecodeCase{"pal_ffv1.mkv", "-c:v ffv1 -pix_fmt gray", 384, 288, "25", VideoStandard::pal, 1,
                   true},
        DecodeCase{"pal_h264.mp4", "-c:v libx264 -preset ultrafast -crf 12 -pix_fmt yuv420p", 384,
                   288, "25", VideoStandard::pal, 1, false},
        DecodeCase{"pal2.y4m", "-f yuv4mpegpipe -pix_fmt gray", 384, 288, "25", VideoStandard::pal,
                   2, true},
        DecodeCase{"pal_h264.ts", "-c:v libx264 -preset ultrafast -crf 12 -pix_fmt yuv420p", 384,
                   288, "25", VideoStandard::pal, 1, false},
        DecodeCase{"pal2_h264.mkv", "-c:v libx264 -preset ultrafast -crf 12 -pix_fmt yuv420p", 768,
                   576, "25", VideoStandard::pal, 2, false},
        DecodeCase{"ntsc_ffv1.mkv", "-c:v ffv1 -pix_fmt gray", 320, 240, "30000/1001",
                   VideoStandard::ntsc, 1, true},
        DecodeCase{"ntsc2_ffv1.mkv", "-c:v ffv1 -pix_fmt gray", 640, 480, "30000/1001",
                   VideoStandard::ntsc, 2, true},
        DecodeCase{"ntsc2_h264.mp4", "-c:v libx264 -preset ultrafast -crf 12 -pix_fmt yuv420p", 320,
                   240, "30000/1001", VideoStandard::ntsc, 2, false},
        DecodeCase{"ntsc.avi", "-c:v ffv1 -pix_fmt gray", 640, 480, "30000/1001",
                   VideoStandard::ntsc, 1, true},
        // Packed YUV (the usual webcam format), RGB and full-range JPEG YUV take the general
        // conversion; limited-range luma is stretched back to 0..255.
        DecodeCase{"pal_yuyv.nut", "-c:v rawvideo -pix_fmt yuyv422", 384, 288, "25",
                   VideoStandard::pal, 1, false},
        DecodeCase{"pal_rgb.nut", "-c:v rawvideo -pix_fmt rgb24", 384, 288, "25",
                   VideoStandard::pal, 1, true},
        DecodeCase{"pal_mjpeg.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj422p", 384, 288, "25",
                   VideoStandard::pal, 1, false},
        DecodeCase{"pal_yuv.y4m", "-f yuv4mpegpipe -pix_fmt yuv420p", 384, 288, "25",
                   VideoStandard::pal, 2, false}));

// The height already fits, so only the width is stretched, from 720 to 768, and rows of the clip
// can be used unchanged.
TEST(DecodeFile, ScalesAnalogueCaptureWidthToSquarePixels) {
    video_test::VideoFolder folder;
    const std::string path =
        folder.make_video("capture.mkv", 720, 576, 3, "25", "-c:v ffv1 -pix_fmt gray");
    ASSERT_FALSE(path.empty());
    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(path.c_str(), VideoStandard::pal, 2, error, sizeof error)) << error;
    const auto frames = grab_all(source);
    ASSERT_EQ(frames.size(), 4u);
    for (int n = 0; n < 3; ++n) {
        const Grabbed& g = frames[n];
        ASSERT_EQ(g.info.width, 768);
        ASSERT_EQ(g.info.height, 576);
        // The 16-pixel square becomes about 17 pixels wide, starting at 768/720 of its column.
        const int y = video_test::square_centre_y(n);
        // Stays -1 if the row holds no white pixel, which then fails the position check.
        int first = -1;
        int white = 0;
        for (int x = 0; x < 768; ++x) {
            // The gradient ends at 127, so 200 or more can only be the square, including edge
            // pixels that stayed mostly white.
            if (g.pixels[y * 768 + x] >= 200) {
                if (first < 0) first = x;
                ++white;
            }
        }
        // The square starts at column 20 and moves 8 per frame: in frame 2 it starts at 36, which
        // becomes 38.4.
        EXPECT_NEAR(first, (20 + 8 * n) * 768.0 / 720.0, 1.0) << "frame " << n;
        EXPECT_NEAR(white, 16 * 768.0 / 720.0, 1.5) << "frame " << n;
    }
}

TEST(DecodeFile, MarksPicturesThatRepeatTheOneBeforeBitForBit) {
    // Five moving frames, then the last one held for five more (a frozen camera), losslessly.
    video_test::VideoFolder folder;
    const std::string path = folder.path() + "/held.mkv";
    // 0.2 s at 25 frames per second are the five moving pictures, and tpad adds five copies of the
    // last. The clip is 854 x 480, so repeats must still be recognised when the picture is scaled.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i "
                            "'testsrc=size=854x480:rate=25:duration=0.2,format=gray,"
                            "tpad=stop_mode=clone:stop=5' -c:v ffv1 '" +
                            path + "'";
    // std::system gives 0 only if the shell ran ffmpeg and it succeeded, so this test needs ffmpeg
    // on the path.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(path.c_str(), VideoStandard::pal, 1, error, sizeof error)) << error;
    EXPECT_FALSE(source.is_analogue());
    EXPECT_EQ(source.kind(), platform::VideoInputKind::file);
    const auto frames = grab_all(source);
    ASSERT_EQ(frames.size(), 11u);
    for (int n = 0; n < 10; ++n) {
        // Frame 4 is the last moving one and frame 5 its first copy. Frame 0 has nothing before it
        // and must count as changed.
        EXPECT_EQ(frames[n].info.identical, n >= 5) << "frame " << n;
        EXPECT_EQ(frames[n].info.changed, n < 5) << "frame " << n;
    }
}

// A file that breaks off, possibly inside a frame, must still open, give its readable frames and
// then report a normal end.
TEST(DecodeFile, TruncatedFilesEndCleanly) {
    video_test::VideoFolder folder;
    const struct {
        const char* name;
        const char* encoder;
        double fraction;
    } cases[] = {
        {"cut.y4m", "-f yuv4mpegpipe -pix_fmt gray", 0.55},
        {"cut_h264.mkv", "-c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p", 0.5},
        {"cut_ffv1.mkv", "-c:v ffv1 -pix_fmt gray", 0.37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(folder.make_video(c.name, 384, 288, 20, "25", c.encoder).empty());
        const std::string cut =
            folder.make_truncated(c.name, std::string("short_") + c.name, c.fraction);
        ASSERT_FALSE(cut.empty());
        VideoSource source;
        char error[300] = {};
        ASSERT_TRUE(source.open(cut.c_str(), VideoStandard::pal, 1, error, sizeof error)) << error;
        const auto frames = grab_all(source);
        // At least one picture and the end frame. The whole clip would give 20 + 1 entries, so
        // fewer than 21 shows that the cut took effect.
        ASSERT_GE(frames.size(), 2u);
        EXPECT_LT(frames.size(), 21u);
        EXPECT_TRUE(frames.back().info.end_of_input);
        // Stops before the last entry, because that is the end frame and not a new picture.
        for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
            EXPECT_GT(frames[i].info.media_time_s, frames[i - 1].info.media_time_s);
        }
        ASSERT_TRUE(source.start_grab(1));
        EXPECT_TRUE(source.wait_grab().end_of_input);
    }
}

TEST(OpenVideo, FailureGivesTheDigitizerMessageAndTheReason) {
    video_test::VideoFolder folder;
    const std::string garbage = folder.path() + "/notes.mkv";
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the file is opened as video.
    std::ofstream(garbage) << "this is not a video file at all\n";
    const std::string missing = folder.path() + "/missing.y4m";
    const struct {
        std::string input;
        int scale;
        const char* reason;
    } cases[] = {
        {missing, 1, "No such file or directory"},
        {garbage, 1, "Invalid data found when processing input"},
        {missing, 3, "grab scale 3"},
        {"", 1, "No video input given"},
        {"/dev/null", 1, "Inappropriate ioctl for device"}, // a device, but no capture device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        VideoSource source;
        RecordingSink sink;
        EXPECT_FALSE(source.open(c.input.c_str(), VideoStandard::pal, c.scale, sink));
        EXPECT_FALSE(source.is_open());
        // One message is the fixed headline and the other the reason, in that order.
        ASSERT_EQ(sink.messages.size(), 2u);
        EXPECT_EQ(sink.messages[0], "\nERROR: DigAlloc failed!\n");
        const std::string& line = sink.messages[1];
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        // The first line break must also be the last character, so the reason is a single complete
        // line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;

        char text[300] = {};
        // Opens the same source object a second time: a failed open must leave it usable. This
        // form writes both messages, joined, into the caller's buffer.
        EXPECT_FALSE(source.open(c.input.c_str(), VideoStandard::pal, c.scale, text, sizeof text));
        EXPECT_EQ(std::string(text), sink.messages[0] + sink.messages[1]);
    }
    // A closed source hands out no frames.
    VideoSource closed;
    EXPECT_FALSE(closed.start_grab(0));
    // Without an open source the wait must return at once with null pixels, so callers have to
    // check the pointer.
    EXPECT_EQ(closed.wait_grab().pixels, nullptr);
}

TEST(VideoSettings, BrightnessAndContrastAreStoredForFiles) {
    video_test::VideoFolder folder;
    const std::string path =
        folder.make_video("b.y4m", 384, 288, 2, "25", "-f yuv4mpegpipe -pix_fmt gray");
    VideoSource source;
    // The middle value applies before anything is open.
    EXPECT_EQ(source.brightness(), 128);
    EXPECT_EQ(source.contrast(), 128);
    char error[300] = {};
    ASSERT_TRUE(source.open(path.c_str(), VideoStandard::pal, 1, error, sizeof error)) << error;
    EXPECT_TRUE(source.set_brightness(130));
    // A value out of range is clamped and still accepted: 300 is stored as 255, and -4 further
    // down as 0.
    EXPECT_TRUE(source.set_contrast(300));
    EXPECT_EQ(source.brightness(), 130);
    EXPECT_EQ(source.contrast(), 255);
    EXPECT_TRUE(source.set_contrast(-4));
    EXPECT_EQ(source.contrast(), 0);
    // The pictures are not touched by the settings.
    const auto frames = grab_all(source);
    ASSERT_EQ(frames.size(), 3u);
    // Contrast is 0 by now, so a source that applied the settings to file pictures would not give
    // the pattern value here.
    EXPECT_EQ(frames[0].pixels[5], video_test::pattern(5, 0, 0));
}

TEST(GrabProtocol, OneGrabRunsAtATimeIntoEitherBuffer) {
    video_test::VideoFolder folder;
    const std::string path =
        folder.make_video("g.y4m", 384, 288, 3, "25", "-f yuv4mpegpipe -pix_fmt gray");
    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(path.c_str(), VideoStandard::pal, 1, error, sizeof error)) << error;
    // Only buffers 0 and 1 exist.
    EXPECT_FALSE(source.start_grab(2));
    EXPECT_FALSE(source.start_grab(-1));
    ASSERT_TRUE(source.start_grab(1));
    EXPECT_FALSE(source.start_grab(0)); // the running grab must be waited for first
    const VideoFrame& first = source.wait_grab();
    EXPECT_EQ(first.index, 0);
    // wait_grab must hand back the frame of the buffer that was grabbed into, without a separate
    // copy.
    EXPECT_EQ(first.pixels, source.frame(1).pixels);
    // Without a running grab the wait returns the last frame at once.
    EXPECT_EQ(&source.wait_grab(), &first);
    // An index of -1 marks a buffer that has not received a frame yet.
    EXPECT_EQ(source.frame(0).index, -1);
    // Grabbing into the same buffer again is allowed (start-up grabs to settle the input).
    ASSERT_TRUE(source.start_grab(1));
    const VideoFrame& second = source.wait_grab();
    EXPECT_EQ(second.index, 1);
    // Frame 1 has replaced frame 0 in the same buffer.
    EXPECT_EQ(second.pixels[0], video_test::pattern(0, 0, 1));
    source.close();
    EXPECT_FALSE(source.is_open());
    EXPECT_FALSE(source.start_grab(0));
    // Closing takes the pictures away, so pixel pointers from before the close must no longer be
    // used.
    EXPECT_EQ(source.frame(0).pixels, nullptr);
}

// --- A live source that stalls ---------------------------------------------------------------

// Feeds a named pipe with y4m frames of the pattern (384 x 288 grey) from its own thread.
class PipeWriter {
  public:
    explicit PipeWriter(std::string path) : path_(std::move(path)) {}
    // finish() has to come before the join, as the thread otherwise waits for its flags without
    // end.
    ~PipeWriter() {
        finish();
        if (thread_.joinable()) thread_.join();
    }

    // Writes the header and frames [0, first), waits until resume() (or finish()), writes
    // frames [first, first + second), waits until finish() and closes the pipe.
    void start(int first, int second) {
        // Call once per writer: assigning over a thread that is still joinable ends the program.
        thread_ = std::thread([this, first, second] { run(first, second); });
    }
    void resume() { resumed_ = true; }
    void finish() {
        // Also releases the wait for resume(), which comes before the wait for finish() in the
        // thread.
        resumed_ = true;
        finished_ = true;
    }
    int frames_written() const { return written_; }

  private:
    void run(int first, int second) {
        int fd = -1;
        const auto start = Clock::now();
        // Non-blocking open fails until the reader is there; never hang when it never comes.
        while (fd < 0 && !finished_ && seconds_since(start) < 10.0) {
            // With O_NONBLOCK, opening a pipe for writing fails at once while nobody has it open
            // for reading, so the loop tries again every 5 ms.
            fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0) return;
        // Back to blocking writes. Otherwise a full pipe would give an error, which write_all
        // takes as failure, and the stream would break off.
        fcntl(fd, F_SETFL, 0);
        const char header[] = "YUV4MPEG2 W384 H288 F25:1 Ip A1:1 Cmono\n";
        bool ok = write_all(fd, header, sizeof header - 1);
        for (int n = 0; ok && n < first; ++n) ok = write_frame(fd, n);
        while (!resumed_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Goes on numbering from the first part, so the frames after the pause are new pictures:
        // with 30 and 5 these are 30 to 34.
        for (int n = first; ok && !finished_ && n < first + second; ++n) ok = write_frame(fd, n);
        while (!finished_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Until this close the reader sees a silent pipe; after it, an end of file. The tests need
        // both situations.
        close(fd);
    }
    bool write_frame(int fd, int n) {
        std::vector<char> frame(384 * 288);
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 384; ++x)
                frame[y * 384 + x] = static_cast<char>(video_test::pattern(x, y, n));
        // In y4m each picture follows its own "FRAME" line; here it is 384 * 288 = 110592 bytes of
        // grey.
        const bool ok = write_all(fd, "FRAME\n", 6) && write_all(fd, frame.data(), frame.size());
        if (ok) ++written_;
        return ok;
    }
    static bool write_all(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            // A write may take only part of the data, so the loop moves on by what was accepted.
            const ssize_t n = write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            // Includes the case of a reader that has gone, which is an error result here because
            // the fixture ignores SIGPIPE.
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string path_;
    std::thread thread_;
    // Set by the test thread and polled by the writer thread, hence atomic.
    std::atomic<bool> resumed_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> written_{0};
};

class StallingPipe : public testing::Test {
  protected:
    void SetUp() override {
        // A source that closes while the writer is still sending would otherwise kill the whole
        // test program with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        path_ = folder_.path() + "/camera";
        // Must exist before a writer starts, since the writer opens it without creating it.
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    }

    video_test::VideoFolder folder_;
    std::string path_;
};

TEST_F(StallingPipe, RepeatsTheLastFrameWithinASecondAndRecovers) {
    constexpr int first = 30;
    constexpr int second = 5;
    PipeWriter writer(path_);
    // May come before the source opens the pipe, as the writer keeps trying for up to 10 seconds.
    writer.start(first, second);
    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(path_.c_str(), VideoStandard::pal, 1, error, sizeof error)) << error;
    EXPECT_FALSE(source.is_recorded());

    std::vector<std::uint8_t> last;
    int buffer = 0;
    int real = 0;
    ASSERT_TRUE(source.start_grab(buffer));
    while (real < first) {
        const VideoFrame& f = source.wait_grab();
        buffer ^= 1;
        source.start_grab(buffer);
        ASSERT_FALSE(f.repeated) << "frame " << real;
        ASSERT_FALSE(f.end_of_input);
        // The square moves from frame to frame, so no two neighbouring pictures are equal.
        EXPECT_FALSE(f.identical) << "frame " << real;
        EXPECT_TRUE(f.changed) << "frame " << real;
        EXPECT_EQ(f.media_time_s, real / 25.0);
        // Kept for comparison with the repeats, since the buffer behind f is filled again later.
        last.assign(f.pixels, f.pixels + f.width * f.height);
        // Pixel 1000 lies in row 2, column 232.
        EXPECT_EQ(last[1000], video_test::pattern(1000 % 384, 1000 / 384, real));
        ++real;
    }

    // The writer is silent now: about a second later the last frame comes again.
    auto t0 = Clock::now();
    // The grab was already started in the last pass of the loop, so this only waits for it.
    const VideoFrame& stalled = source.wait_grab();
    const double waited = seconds_since(t0);
    EXPECT_TRUE(stalled.repeated);
    EXPECT_TRUE(stalled.identical);
    EXPECT_FALSE(stalled.changed);
    EXPECT_FALSE(stalled.end_of_input);
    // A wide range around one second: long enough to rule out an immediate repeat, short enough to
    // notice a hang.
    EXPECT_GT(waited, 0.5);
    EXPECT_LT(waited, 1.5);
    EXPECT_EQ(std::vector<std::uint8_t>(stalled.pixels, stalled.pixels + last.size()), last);
    // A repeat counts as a frame of its own: it takes index 30 and the time 30 / 25 = 1.2 s, so
    // numbering and time run on through the stall.
    EXPECT_EQ(stalled.index, first);
    EXPECT_NEAR(stalled.media_time_s, first / 25.0, 1e-9);

    // While the source stays silent the repeats follow at the frame rate.
    for (int i = 0; i < 3; ++i) {
        buffer ^= 1;
        ASSERT_TRUE(source.start_grab(buffer));
        t0 = Clock::now();
        const VideoFrame& again = source.wait_grab();
        // Only the first repeat waits out the stall time; the following ones must come much
        // sooner.
        EXPECT_LT(seconds_since(t0), 0.5);
        EXPECT_TRUE(again.repeated);
        EXPECT_EQ(std::vector<std::uint8_t>(again.pixels, again.pixels + last.size()), last);
    }

    // Pictures again: they are delivered as they come.
    writer.resume();
    int fresh = 0;
    // Repeats may still arrive before the new pictures. The limit of 200 makes a source that never
    // recovers fail instead of looping for ever.
    for (int i = 0; i < 200 && fresh < second; ++i) {
        buffer ^= 1;
        ASSERT_TRUE(source.start_grab(buffer));
        const VideoFrame& f = source.wait_grab();
        if (!f.repeated) {
            EXPECT_EQ(f.pixels[1000], video_test::pattern(1000 % 384, 1000 / 384, first + fresh));
            ++fresh;
        }
    }
    EXPECT_EQ(fresh, second);

    // A live source whose writer has gone keeps repeating; it never reports an end.
    writer.finish();
    for (int i = 0; i < 3; ++i) {
        buffer ^= 1;
        ASSERT_TRUE(source.start_grab(buffer));
        const VideoFrame& f = source.wait_grab();
        EXPECT_FALSE(f.end_of_input);
        EXPECT_TRUE(f.repeated);
    }

    // A new writer is picked up by opening the pipe again; times go on from the last frame.
    PipeWriter next_writer(path_);
    // Sends five frames whose pattern starts at 0 again, so the pictures are compared by the new
    // count while the times must still rise.
    next_writer.start(second, 0);
    fresh = 0;
    double previous_s = 0.0;
    const auto reconnect = Clock::now();
    while (fresh < second && seconds_since(reconnect) < 8.0) {
        buffer ^= 1;
        ASSERT_TRUE(source.start_grab(buffer));
        t0 = Clock::now();
        const VideoFrame& f = source.wait_grab();
        EXPECT_LT(seconds_since(t0), 1.5);
        EXPECT_FALSE(f.end_of_input);
        if (!f.repeated) {
            EXPECT_EQ(f.pixels[1000], video_test::pattern(1000 % 384, 1000 / 384, fresh));
            // The last picture of the first writer was number 34, at 34 / 25 = 1.36 s at the
            // earliest; the new ones must come later.
            EXPECT_GT(f.media_time_s, (first + second - 1) / 25.0);
            if (fresh > 0) {
                // Within the new stream the spacing is again exactly one frame. The first picture
                // is left out, as repeats of unknown number lie before it.
                EXPECT_NEAR(f.media_time_s - previous_s, 1 / 25.0, 1e-9);
            }
            previous_s = f.media_time_s;
            ++fresh;
        }
    }
    EXPECT_EQ(fresh, second);
    t0 = Clock::now();
    // The second writer is silent but still holds the pipe open, so closing cannot rely on an end
    // of file.
    source.close();
    EXPECT_LT(seconds_since(t0), 1.0);
}

TEST_F(StallingPipe, ClosingDoesNotHangOnASilentWriter) {
    PipeWriter writer(path_);
    writer.start(15, 0);
    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(path_.c_str(), VideoStandard::pal, 2, error, sizeof error)) << error;
    // Set before the first grab, to shorten the wait for the first repeat to half a second.
    source.set_stall_timeout_ms(500);
    // A live source reports no end, so the limit stops the loop: entries 0 to 14 are pictures, 15
    // and 16 repeats.
    const auto frames = grab_all(source, 17);
    ASSERT_EQ(frames.size(), 17u);
    EXPECT_FALSE(frames[14].info.repeated);
    EXPECT_TRUE(frames[15].info.repeated);
    EXPECT_EQ(frames[15].pixels, frames[14].pixels);
    EXPECT_EQ(frames[15].info.width, 768);
    // A grab is running into the silent pipe while the source closes.
    ASSERT_TRUE(source.start_grab(0));
    const auto t0 = Clock::now();
    source.close();
    EXPECT_LT(seconds_since(t0), 1.0);
    EXPECT_FALSE(source.is_open());
    // Comes only after the close, so the pipe stayed open and silent while the source shut down.
    writer.finish();
}

// --- A network stream that stalls ------------------------------------------------------------

// Serves one HTTP request on the loopback interface with a y4m stream of `frames` frames of the
// pattern, then keeps the connection open without sending until finish().
class LoopbackStream {
  public:
    explicit LoopbackStream(int frames) : frames_(frames) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port was left at 0, so the system picks a free one and getsockname reads it back. If
        // a step fails, port_ stays 0, which the test checks.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Started once the socket listens, so a client can connect even before the thread reaches
        // accept.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackStream() {
        finish();
        // Join before touching listener_, because the thread closes it and sets it to -1 itself.
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    int port() const { return port_; }
    void finish() { finished_ = true; }

  private:
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        // Each wait lasts 20 ms at most, so finish() is noticed even if no client comes. A
        // connection or an error ends the loop.
        while (!finished_ && poll(&p, 1, 20) == 0) {
        }
        if (finished_) return;
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        close(listener_); // later connection attempts are refused
        // Keeps the destructor from closing the same descriptor number a second time.
        listener_ = -1;
        char request[2048];
        std::size_t have = 0;
        // The request may come in pieces, so they are joined until the blank line that ends an
        // HTTP header. One byte stays free for the terminator that strstr needs.
        while (have < sizeof request - 1) {
            const ssize_t n = recv(fd, request + have, sizeof request - 1 - have, 0);
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
            request[have] = '\0';
            if (std::strstr(request, "\r\n\r\n") != nullptr) break;
        }
        // No length is given, so the client cannot tell that the frames are complete and has to
        // treat the silence afterwards as a stall.
        std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"
                            "YUV4MPEG2 W384 H288 F25:1 Ip A1:1 Cmono\n";
        for (int n = 0; n < frames_; ++n) {
            reply += "FRAME\n";
            for (int y = 0; y < 288; ++y)
                for (int x = 0; x < 384; ++x)
                    reply.push_back(static_cast<char>(video_test::pattern(x, y, n)));
        }
        const char* data = reply.data();
        std::size_t left = reply.size();
        while (left > 0 && !finished_) {
            // MSG_NOSIGNAL turns a client that has gone into an error result instead of a SIGPIPE,
            // so this server does not depend on the pipe fixture.
            const ssize_t n = send(fd, data, left, MSG_NOSIGNAL);
            if (n <= 0) break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        while (!finished_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        close(fd);
    }

    int frames_;
    int listener_ = -1;
    // Zero means that the server could not be set up.
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> finished_{false};
};

TEST(NetworkStream, StallRepeatsTheLastFrameAndCloseDoesNotHang) {
    constexpr int frames = 8;
    LoopbackStream server(frames);
    ASSERT_NE(server.port(), 0);
    char url[64];
    std::snprintf(url, sizeof url, "http://127.0.0.1:%d/camera.y4m", server.port());
    VideoSource source;
    char error[300] = {};
    ASSERT_TRUE(source.open(url, VideoStandard::pal, 1, error, sizeof error)) << error;
    EXPECT_FALSE(source.is_recorded());
    source.set_stall_timeout_ms(500);
    // Eight pictures and two repeats; the limit is needed because a network source reports no end
    // here.
    const auto grabbed = grab_all(source, frames + 2);
    ASSERT_EQ(grabbed.size(), static_cast<std::size_t>(frames + 2));
    for (int n = 0; n < frames; ++n) {
        EXPECT_FALSE(grabbed[n].info.repeated) << n;
        // Pixel 777 lies in row 2, column 9.
        EXPECT_EQ(grabbed[n].pixels[777], video_test::pattern(777 % 384, 777 / 384, n)) << n;
    }
    EXPECT_TRUE(grabbed[frames].info.repeated);
    EXPECT_TRUE(grabbed[frames + 1].info.repeated);
    EXPECT_EQ(grabbed[frames].pixels, grabbed[frames - 1].pixels);
    // The capture thread is blocked reading the silent connection while the source closes.
    ASSERT_TRUE(source.start_grab(1));
    const auto t0 = Clock::now();
    source.close();
    // The server still holds the connection open, so the close has to break off the blocked read
    // by itself.
    EXPECT_LT(seconds_since(t0), 1.0);
}

} // namespace
