/*
 * Saves the images of made-up meteors and checks the files byte by byte, along with the messages
 * logged on the way. MeteorFixture builds the frames, settings, times and work buffers, and its
 * save hands them to save_meteor_images, which writes the single frames, then the band, then the
 * sum image. Tests change the settings or the track between construction and save. The files are
 * read back by pixels_of and also by readers that share no code with the writer, so that a mistake
 * common to both sides would be noticed.
 */
#include "stelor/output/meteor_images.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/image/grey_bmp_writer.h"
#include "common/platform/drawing.h"
#include "common/platform/image_buffer.h"
#include "stelor/output/image_output_support.h"

namespace {

using image_output_testing::read_file;
using image_output_testing::read_independently;
using image_output_testing::ScratchDirectory;
using image_output_testing::TextSink;

// A meteor of `n` frames of a scale * width x scale * height grab, with the buffers the saver
// needs. Frame f has a background pattern and a bright dot that moves along the track.
struct MeteorFixture {
    // width and height are the unscaled size in which the track is given; the frames themselves
    // are larger by scale in both directions.
    int width, height, scale, n;
    std::vector<std::vector<std::uint8_t>> frames;
    // These point into frames, which must therefore stay unchanged in size once the constructor is
    // done.
    std::vector<const std::uint8_t*> frame_pointers;
    std::vector<float> seconds;
    // copy and sum have the size of a grabbed frame, display the unscaled size.
    platform::ImageBuffer copy, sum, display;
    image::ImageOutputSettings settings;
    image::CurrentTime now;
    stelor::output::MeteorImageInput meteor;

    MeteorFixture(int w, int h, int s, int count, const std::string& directory)
        : width(w), height(h), scale(s), n(count) {
        const int sw = s * w, sh = s * h;
        // The background stays below 97 and shifts with each frame, so frames cannot be mistaken
        // for one another. The dot of frame f has the value 200 + f and thus survives in the
        // maximum.
        for (int f = 0; f < n; ++f) {
            std::vector<std::uint8_t> frame(static_cast<std::size_t>(sw * sh));
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    frame[static_cast<std::size_t>(y * sw + x)] =
                        static_cast<std::uint8_t>((x * 3 + y * 5 + f * 11) % 97);
            // The meteor: a bright dot moving right, one per frame.
            int mx = s * (4 + 3 * f), my = s * (h / 2);
            frame[static_cast<std::size_t>(my * sw + mx)] = static_cast<std::uint8_t>(200 + f);
            frames.push_back(std::move(frame));
            seconds.push_back(5.0f + 0.04f * f);
        }
        for (const auto& f : frames) frame_pointers.push_back(f.data());
        copy.allocate(sw, sh);
        sum.allocate(sw, sh);
        display.allocate(w, h);
        settings.width = w;
        settings.height = h;
        settings.scale = s;
        settings.single_frames = image::single_frames_all;
        settings.meteor_band = true;
        settings.sum_image = true;
        settings.file_name_rule = 1;
        // These two numbers are expected again in bytes 6 and 7 of each BMP header.
        settings.video = platform::BmpSettings{77, 155};
        // Tests pass a temporary string, so the fixture keeps its own copy for the pointer in the
        // settings.
        directory_ = directory;
        settings.directory = directory_.c_str();
        now.year = 2026;
        now.month = 12;
        now.day = 18;
        now.hour = 22;
        now.minute = 10;
        now.seconds = 6.0f;
        // This text starts the log lines, while the meteor's own time, one second earlier, is used
        // for the file names of rule 2.
        now.time_text = "22:10:06";
        meteor.number = 1;
        meteor.time_text = "22:10:05";
        meteor.x1 = 4;
        meteor.y1 = h / 2;
        // The track ends at the dot of the last frame: four frames give 4 + 3 * 3 = 13.
        meteor.x2 = 4 + 3 * (n - 1);
        meteor.y2 = h / 2;
        meteor.frame_count = n;
        meteor.frames = frame_pointers.data();
        meteor.frame_seconds = seconds.data();
    }

    // The views own nothing; the pixels remain with the fixture, where a test can look at them
    // after the save.
    stelor::output::MeteorImageBuffers buffers() const {
        return stelor::output::MeteorImageBuffers{copy.view(), sum.view(), display.view()};
    }

    // Returns the number of failed kinds, counting the single frames as one and the sum image as
    // one. A failed band shows only in the log.
    int save(TextSink& log) {
        return stelor::output::save_meteor_images(settings, now, meteor, buffers(), log);
    }

    // The pixel-wise maximum of the frames, computed here.
    std::vector<std::uint8_t> maximum() const {
        std::vector<std::uint8_t> m = frames[0];
        for (const auto& f : frames)
            for (std::size_t i = 0; i < m.size(); ++i) m[i] = std::max(m[i], f[i]);
        return m;
    }

  private:
    std::string directory_;
};

// The pixels of a written BMP file, top row first, straight from the bytes: checks the header
// fields the detection program's files must carry.
std::vector<std::uint8_t> pixels_of(const std::filesystem::path& path, int width, int height,
                                    int brightness, int contrast) {
    // An unreadable or wrongly sized file gives an empty vector besides the failed expectation, so
    // a comparison with the wanted pixels fails as well.
    std::vector<std::uint8_t> raw = read_file(path);
    // The pixels start at 1078: 14 bytes of file header, 40 of image header and 256 colours of 4
    // bytes.
    const std::size_t expected = 1078 + static_cast<std::size_t>(width) * height;
    EXPECT_EQ(raw.size(), expected) << path;
    // Without this return the checks below would read past the end of a short file.
    if (raw.size() != expected) return {};
    // Puts four bytes together, lowest first. The top byte is made unsigned before the shift, as a
    // value from 128 up would otherwise reach the sign bit of an int.
    auto u32 = [&](int at) {
        return raw[at] | raw[at + 1] << 8 | raw[at + 2] << 16 |
               static_cast<unsigned>(raw[at + 3]) << 24;
    };
    EXPECT_EQ(raw[0], 'B');
    EXPECT_EQ(raw[1], 'M');
    EXPECT_EQ(u32(2), expected);
    // The format reserves bytes 6 to 9; the first two carry brightness and contrast here.
    EXPECT_EQ(raw[6], brightness);
    EXPECT_EQ(raw[7], contrast);
    EXPECT_EQ(raw[8] | raw[9], 0);
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), static_cast<unsigned>(width));
    EXPECT_EQ(u32(22), static_cast<unsigned>(height));
    // One plane with 8 bits for each pixel.
    EXPECT_EQ(raw[26] | raw[27] << 8, 1);
    EXPECT_EQ(raw[28] | raw[29] << 8, 8);
    // Zero in these fields means no compression and a full colour table.
    for (int i = 30; i < 54; ++i) EXPECT_EQ(raw[i], 0) << "header byte " << i;
    for (int i = 0; i < 256; ++i) {
        // Each colour is stored as blue, green, red and an unused byte; equal parts make it grey.
        const std::uint8_t* e = raw.data() + 54 + 4 * i;
        EXPECT_TRUE(e[0] == i && e[1] == i && e[2] == i && e[3] == 0) << "colour " << i;
    }
    // BMP files store the bottom row first, so row y is found at height - 1 - y. Rows are padded
    // to four bytes in this format; the widths used here are multiples of four and need no
    // padding.
    std::vector<std::uint8_t> top_first(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + 1078 + static_cast<std::size_t>(height - 1 - y) * width, width,
                    top_first.data() + static_cast<std::size_t>(y) * width);
    return top_first;
}

TEST(MeteorImages, WritesSingleFramesBandAndSumImageAndLogsEachStep) {
    ScratchDirectory dir("all_three");
    MeteorFixture m(32, 24, 1, 4, dir.slash());
    TextSink log;
    EXPECT_EQ(m.save(log), 0);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"me001.bmp", "me001.bnd", "me001_01.bmp", "me001_02.bmp",
                                        "me001_03.bmp", "me001_04.bmp"}));
    // Each step logs two texts, an announcement without a line feed and then its result, so a
    // saver that hangs or dies shows where it stopped.
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "22:10:06 Saving 4 single frames of meteor #1 ... ", "ok!\n",
                  "22:10:06 Saving image band of 4 frames of meteor #1 ... ", "ok!\n",
                  "22:10:06 Saving sum image of meteor #1 made of 4 frames ... ", "ok!\n"}));
    for (int f = 0; f < 4; ++f) {
        std::string name = "me001_0" + std::to_string(f + 1) + ".bmp";
        EXPECT_EQ(pixels_of(dir.path() / name, 32, 24, 77, 155), m.frames[f]) << name;
    }
    EXPECT_EQ(pixels_of(dir.path() / "me001.bmp", 32, 24, 77, 155), m.maximum());
    // The meteor's dots are all in the sum image.
    std::vector<std::uint8_t> sum = m.maximum();
    // Row 12 is half the height of 24. The dots lie at columns 4, 7, 10 and 13 with values 200 to
    // 203.
    for (int f = 0; f < 4; ++f) EXPECT_EQ(sum[12 * 32 + 4 + 3 * f], 200 + f);
}

TEST(MeteorImages, IndependentReadersAgreeOnSizePaletteAndPixels) {
    ScratchDirectory dir("independent");
    MeteorFixture m(32, 24, 1, 3, dir.slash());
    TextSink log;
    ASSERT_EQ(m.save(log), 0);
    std::string single = (dir.path() / "me001_02.bmp").string();
    std::string sum = (dir.path() / "me001.bmp").string();
    // Pixel (7, 12) is the meteor's dot in frame 2.
    std::string out = read_independently({single, sum}, {"7,12", "0,0", "31,23"});
    std::istringstream lines(out);
    std::string line;
    // Splits a line at white space; the reader prints one such line for each file.
    auto fields = [](const std::string& l) {
        std::istringstream in(l);
        std::vector<std::string> v;
        for (std::string w; in >> w;) v.push_back(w);
        return v;
    };
    ASSERT_TRUE(std::getline(lines, line)) << out;
    std::vector<std::string> f = fields(line);
    // Failing here ends the test before an index goes beyond the fields. The reader's whole output
    // is shown, which also holds its error text.
    ASSERT_EQ(f.size(), 16u) << out;
    EXPECT_EQ(f[1], "32");
    EXPECT_EQ(f[2], "24");
    EXPECT_EQ(f[3], "L"); // 8-bit grey: Pillow found the grey colour table
    EXPECT_EQ(f[4], "1"); // the grey table
    EXPECT_EQ(f[5], "77");
    EXPECT_EQ(f[6], "155");
    // The file length, 1078 + 768 = 1846.
    EXPECT_EQ(f[7], std::to_string(1078 + 32 * 24));
    EXPECT_EQ(f[8], "1078");
    // The last three fields are the pixels asked for, in the order of the points. The dot of the
    // second frame is 200 + 1.
    EXPECT_EQ(f[13], "201");
    EXPECT_EQ(f[14], std::to_string(m.frames[1][0]));
    EXPECT_EQ(f[15], std::to_string(m.frames[1][23 * 32 + 31]));
    ASSERT_TRUE(std::getline(lines, line)) << out;
    f = fields(line);
    ASSERT_EQ(f.size(), 16u) << out;
    long total = 0;
    for (std::uint8_t v : m.maximum()) total += v;
    // The reader's total over all pixels must match the maximum computed here, so a single wrong
    // pixel would show.
    EXPECT_EQ(f[10], std::to_string(total));
    EXPECT_EQ(f[13], "201");

    // A second outside program confirms the size, the depth and that the colours are seen as grey.
    std::string identify = image_output_testing::run_command(
        "/usr/bin/identify -format '%w %h %z %[type]\\n' '" + sum + "' 2>&1");
    EXPECT_EQ(identify, "32 24 8 Grayscale\n");
}

TEST(MeteorImages, GrabScaleTwoGivesFullSizeFilesAndANegativeBandCount) {
    ScratchDirectory dir("pal_scale_two");
    MeteorFixture m(384, 288, 2, 3, dir.slash());
    // The track stays within 384 x 288 although the frames have 768 x 576 pixels; the saver does
    // the scaling.
    m.meteor.x1 = 100;
    m.meteor.y1 = 100;
    m.meteor.x2 = 200;
    m.meteor.y2 = 150;
    TextSink log;
    ASSERT_EQ(m.save(log), 0) << log.all();
    std::string frame1 = (dir.path() / "me001_01.bmp").string();
    std::string sum = (dir.path() / "me001.bmp").string();
    EXPECT_EQ(std::filesystem::file_size(frame1), 1078u + 768u * 576u);
    EXPECT_EQ(pixels_of(frame1, 768, 576, 77, 155), m.frames[0]);
    EXPECT_EQ(pixels_of(sum, 768, 576, 77, 155), m.maximum());
    EXPECT_EQ(image_output_testing::run_command("/usr/bin/identify -format '%w %h %z\\n' '" + sum +
                                                "' 2>&1"),
              "768 576 8\n");

    std::vector<std::uint8_t> band = read_file(dir.path() / "me001.bnd");
    ASSERT_GE(band.size(), 2u);
    // The count is a signed 16-bit number, low byte first: -3 is FFFD. The sign marks the scale of
    // 2, and the number itself is still the count of frames.
    EXPECT_EQ(band[0], 0xFD); // -3
    EXPECT_EQ(band[1], 0xFF);
    // The script gets the band and the saved frames in order and compares the band's blocks with
    // the pixels of those frames.
    std::string check = image_output_testing::run_command(
        "/usr/bin/python3 " STELOR_SOURCE_DIR "/tests/stelor/output/read_band_independently.py '" +
        (dir.path() / "me001.bnd").string() + "' '" + frame1 + "' '" +
        (dir.path() / "me001_02.bmp").string() + "' '" + (dir.path() / "me001_03.bmp").string() +
        "' 2>&1");
    EXPECT_NE(check.find("frames=3 scale=2 "), std::string::npos) << check;
    EXPECT_NE(check.find("blocks_match=1"), std::string::npos) << check;
    // The corner behind the start at row 100 - 30 sqrt(1.25) sin(2 atan 0.5) = 73.2 gives the
    // first band row 73, grabbed row 146.
    EXPECT_NE(check.find("first_row=146 "), std::string::npos) << check;
    // The same corner lies at column 100 - 30 * 0.894 + 15 * 0.447 = 79.9, rounded to 80. One
    // pixel there becomes column 160 and a run of 2 pixels in the grabbed frame.
    EXPECT_NE(check.find("first=160,2 "), std::string::npos) << check;
}

TEST(MeteorImages, BandFileRebuiltFromTheSavedSingleFrames) {
    ScratchDirectory dir("band_rebuilt");
    MeteorFixture m(64, 48, 1, 5, dir.slash());
    m.meteor.x1 = 10;
    m.meteor.y1 = 3; // close to the top: the band starts at row 0
    m.meteor.x2 = 40;
    m.meteor.y2 = 20;
    TextSink log;
    ASSERT_EQ(m.save(log), 0) << log.all();
    std::string command = "/usr/bin/python3 " STELOR_SOURCE_DIR
                          "/tests/stelor/output/read_band_independently.py '" +
                          (dir.path() / "me001.bnd").string() + "'";
    // The frames must be passed in the order of their numbers, since the blocks in the band follow
    // it.
    for (int f = 1; f <= 5; ++f)
        command += " '" + (dir.path() / ("me001_0" + std::to_string(f) + ".bmp")).string() + "'";
    std::string check = image_output_testing::run_command(command + " 2>&1");
    EXPECT_NE(check.find("frames=5 scale=1 "), std::string::npos) << check;
    // The clipped band has to say 0 here, as a negative row would shift each block against the
    // frames.
    EXPECT_NE(check.find("first_row=0 "), std::string::npos) << check;
    EXPECT_NE(check.find("blocks_match=1"), std::string::npos) << check;
}

TEST(MeteorImages, TimeRuleNamesAt235959) {
    ScratchDirectory dir("rule_two");
    MeteorFixture m(32, 24, 1, 2, dir.slash());
    // With this rule the name is the meteor's time without its colons. The single frames add two
    // digits, so frame 1 of 23:59:59 becomes 23595901.
    m.settings.file_name_rule = 2;
    m.meteor.time_text = "23:59:59";
    TextSink log;
    ASSERT_EQ(m.save(log), 0) << log.all();
    // The names are sorted by character, and the dot comes before the digits, so the sum image and
    // the band stand before the single frames.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"235959.bmp", "235959.bnd", "23595901.bmp",
                                                     "23595902.bmp"}));
}

TEST(MeteorImages, FirstSingleFrameOnly) {
    ScratchDirectory dir("first_only");
    MeteorFixture m(32, 24, 1, 12, dir.slash());
    m.settings.single_frames = image::single_frames_first;
    // With the band and the sum image off, the directory and the log show the single frame step
    // alone.
    m.settings.meteor_band = false;
    m.settings.sum_image = false;
    TextSink log;
    ASSERT_EQ(m.save(log), 0);
    // One of twelve frames is written, and it keeps the number 01 in its name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"me001_01.bmp"});
    EXPECT_EQ(log.texts, (std::vector<std::string>{
                             "22:10:06 Saving 1 single frames of meteor #1 ... ", "ok!\n"}));
}

TEST(MeteorImages, TimeStampsGoIntoCopiesAndTheSumImage) {
    ScratchDirectory dir("stamped");
    MeteorFixture m(128, 48, 1, 3, dir.slash());
    m.settings.time_stamp = 1;
    // The stamp is placed by its lower right corner, here the corner of the frame itself.
    m.settings.time_stamp_x = 128;
    m.settings.time_stamp_y = 48;
    m.settings.meteor_band = false;
    m.now.seconds = 1.0f; // the frames (5.00 s on) were taken in the minute before
    // Taken before the save, so that a stamp drawn into the frame instead of the copy buffer would
    // be noticed.
    const std::vector<std::uint8_t> original = m.frames[1];
    TextSink log;
    ASSERT_EQ(m.save(log), 0) << log.all();
    EXPECT_EQ(m.frames[1], original) << "the ring frame itself stays unstamped";

    // Draws the text in white on an empty image and merges it by OR: the glyphs become 255, while
    // the rest of the picture keeps its values.
    auto burnt = [](std::vector<std::uint8_t> pixels, const char* text, int x, int y) {
        std::vector<std::uint8_t> glyphs(pixels.size(), 0);
        platform::draw_text(core::GreyView{glyphs.data(), 128, 48, 128},
                            platform::DrawColours{255, 0}, x, y, text);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] |= glyphs[i];
        return pixels;
    };
    // "22:09:05.04" is 11 characters: its lower right corner at (128, 48).
    EXPECT_EQ(pixels_of(dir.path() / "me001_02.bmp", 128, 48, 77, 155),
              burnt(m.frames[1], "22:09:05.04", 128 - 88, 48 - 16));
    // The sum image carries two lines, the first frame's time above the last one's. Each is 11 * 8
    // = 88 pixels wide and 16 high, so they start 32 and 16 pixels above the lower edge. The last
    // of three frames is 0.08 s after 5.00.
    std::vector<std::uint8_t> sum = burnt(m.maximum(), "22:09:05.00", 128 - 88, 48 - 32);
    sum = burnt(sum, "22:09:05.08", 128 - 88, 48 - 16);
    EXPECT_EQ(pixels_of(dir.path() / "me001.bmp", 128, 48, 77, 155), sum);
}

TEST(MeteorImages, DisplayCopyHalvesTheSumAndCarriesTheTrackWhenAsked) {
    ScratchDirectory dir("display_copy");
    MeteorFixture m(64, 48, 2, 3, dir.slash());
    m.settings.single_frames = image::single_frames_none;
    m.settings.meteor_band = false;
    m.meteor.x1 = 10;
    m.meteor.y1 = 10;
    m.meteor.x2 = 40;
    m.meteor.y2 = 30;
    TextSink log;
    ASSERT_EQ(m.save(log), 0) << log.all();
    const std::vector<std::uint8_t> sum = m.maximum();
    // The view refers to the fixture's buffer, so after the second save it shows the new content.
    core::GreyView display = m.display.view();
    // Halving takes the upper left pixel of each 2 x 2 block and does no averaging: display pixel
    // (5, 3) is sum pixel (10, 6).
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(display.row(y)[x], sum[static_cast<std::size_t>(2 * y * 128 + 2 * x)])
                << x << "," << y;

    // The second save writes over the files of the first and fills the display buffer afresh.
    m.settings.meteor_image_flag = true;
    ASSERT_EQ(m.save(log), 0) << log.all();
    // Track and crosses in grey 0, drawn with the line primitive into a copy of the halved sum.
    std::vector<std::uint8_t> expected(64 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            expected[static_cast<std::size_t>(y * 64 + x)] =
                sum[static_cast<std::size_t>(2 * y * 128 + 2 * x)];
    core::GreyView view{expected.data(), 64, 48, 64};
    platform::DrawColours black{0, 0};
    // The track comes first, then a cross of two diagonals around each end, reaching 2 pixels out:
    // from 8 to 12 around the start at (10, 10).
    platform::draw_line(view, black, 10, 10, 40, 30);
    platform::draw_line(view, black, 8, 8, 12, 12);
    platform::draw_line(view, black, 8, 12, 12, 8);
    platform::draw_line(view, black, 38, 28, 42, 32);
    platform::draw_line(view, black, 38, 32, 42, 28);
    std::vector<std::uint8_t> shown(display.pixels, display.pixels + 64 * 48);
    EXPECT_EQ(shown, expected);
    // Two marks are also checked by value, the start point and one tip of its cross. Otherwise a
    // line primitive that drew nothing would pass, since the expected picture uses it too.
    EXPECT_EQ(shown[10 * 64 + 10], 0);
    EXPECT_EQ(shown[8 * 64 + 12], 0);
    // The saved sum image has no marks.
    EXPECT_EQ(pixels_of(dir.path() / "me001.bmp", 128, 96, 77, 155), sum);
}

TEST(MeteorImages, MissingDirectoryIsReportedForEachKind) {
    ScratchDirectory dir("missing");
    std::string missing = dir.slash() + "no/such/dir/";
    MeteorFixture m(32, 24, 1, 3, missing);
    TextSink log;
    EXPECT_EQ(m.save(log), 2); // single frames and sum image; the band is not counted
    // A failure in one kind does not keep the next from being tried. Among the single frames the
    // first failure ends the loop, so only me001_01.bmp is named.
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "22:10:06 Saving 3 single frames of meteor #1 ... ",
                  "\nWARNING: Could not open file '" + missing + "me001_01.bmp' for write!\n",
                  "         Single frames discarted.\n",
                  "22:10:06 Saving image band of 3 frames of meteor #1 ... ",
                  "\nWARNING: Could not open file '" + missing + "me001.bnd' for write!\n",
                  "         Meteor bands discarted.\n",
                  "22:10:06 Saving sum image of meteor #1 made of 3 frames ... ",
                  "\nWARNING: Could not open file '" + missing + "me001.bmp' for write!\n",
                  "         Sum image discarted.\n"}));
}

TEST(MeteorImages, ShortWritesAreReportedAndStopTheSingleFrames) {
    ScratchDirectory dir("short_writes");
    // Files that lead to a full device: every write to them fails.
    for (const char* name : {"me001_02.bmp", "me001.bnd", "me001.bmp"})
        std::filesystem::create_symlink("/dev/full", dir.path() / name);
    // Frame 1 has no link and is written normally; frame 2 then opens but cannot be filled, so the
    // text differs from that of a failed open.
    MeteorFixture m(32, 24, 1, 3, dir.slash());
    TextSink log;
    EXPECT_EQ(m.save(log), 2);
    EXPECT_EQ(
        log.texts,
        (std::vector<std::string>{
            "22:10:06 Saving 3 single frames of meteor #1 ... ",
            "\nWARNING: Could not write image data!\n", "         Single frames discarted.\n",
            "22:10:06 Saving image band of 3 frames of meteor #1 ... ",
            "\nWARNING: Could not write image band data!\n", "         Meteor bands discarted.\n",
            "22:10:06 Saving sum image of meteor #1 made of 3 frames ... ",
            "\nWARNING: Could not write image data!\n", "         Sum image discarted.\n"}));
    // The frame finished before the failure stays on disk, and the one after it is never started.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "me001_01.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "me001_03.bmp"));
}

// A folder that cannot take files: below a regular file no one can create anything, the superuser
// included.
TEST(MeteorImages, UnwritableDirectoryIsReported) {
    ScratchDirectory dir("unwritable");
    { std::ofstream(dir.path() / "plain") << "a file, not a folder"; }
    MeteorFixture m(32, 24, 1, 1, dir.slash() + "plain/");
    // Only the sum image remains to be saved, so the expected count of failures is 1.
    m.settings.meteor_band = false;
    m.settings.single_frames = image::single_frames_none;
    TextSink log;
    EXPECT_EQ(m.save(log), 1);
    EXPECT_NE(log.all().find("Could not open file"), std::string::npos);
}

} // namespace

namespace {

// The files of a saved meteor are complete the moment the saver returns: a process killed right
// after it leaves them whole and readable.
TEST(MeteorImages, FilesAreCompleteWhenTheProcessIsKilledRightAfterTheSave) {
    ScratchDirectory dir("killed");
    MeteorFixture m(384, 288, 2, 5, dir.slash());
    m.settings.time_stamp = 2;
    // The child gets its own copy of the fixture in memory but writes into the same directory.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TextSink log;
        m.save(log);
        // This signal cannot be caught, so no destructor runs and no buffer is flushed: bytes
        // still held in the process would be missing from the files. Nor does the child's copy of
        // the directory object delete the folder before the parent has looked into it.
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    // The files are examined only after the child has ended.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Five single frames, the band and the sum image.
    EXPECT_EQ(dir.names().size(), 7u);
    for (int f = 1; f <= 5; ++f) {
        std::string name = "me001_0" + std::to_string(f) + ".bmp";
        // The stamped pixels differ from the fixture's frames, so only the size is compared. It is
        // enough to detect a cut file, for which pixels_of returns nothing.
        EXPECT_EQ(pixels_of(dir.path() / name, 768, 576, 77, 155).size(), 768u * 576u) << name;
    }
    EXPECT_EQ(pixels_of(dir.path() / "me001.bmp", 768, 576, 77, 155).size(), 768u * 576u);
    // No frames are passed this time; the script only has to read the band and find its frame
    // count and scale.
    std::string check = image_output_testing::run_command(
        "/usr/bin/python3 " STELOR_SOURCE_DIR "/tests/stelor/output/read_band_independently.py '" +
        (dir.path() / "me001.bnd").string() + "' 2>&1");
    EXPECT_NE(check.find("frames=5 scale=2 "), std::string::npos) << check;
}

} // namespace
