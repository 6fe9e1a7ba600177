// Flash, background, end-of-night images and screenshots.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image/screenshot.h"
#include "common/platform/bmp_file.h"
#include "common/platform/image_buffer.h"
#include "stelor/output/background_image.h"
#include "stelor/output/flash_image.h"
#include "stelor/output/image_output_support.h"
#include "stelor/output/night_end_images.h"

namespace {

using image_output_testing::read_file;
using image_output_testing::read_independently;
using image_output_testing::ScratchDirectory;
using image_output_testing::TextSink;

// One fixed time for all image tests. Hour 3 and minute 5 need a leading zero in file names, and
// the half second shows up only in the image stamp, not in the log lines.
image::CurrentTime evening() {
    image::CurrentTime now;
    now.year = 2026;
    now.month = 12;
    now.day = 18;
    now.hour = 3;
    now.minute = 5;
    now.seconds = 20.5f;
    now.time_text = "03:05:20";
    return now;
}

// The directory is handed over as a c_str() pointer, which stays valid only while the caller's
// string lives unchanged, so each test keeps that string in a named local. It must end in a slash,
// because file names are appended directly.
image::ImageOutputSettings small_settings(const std::string& directory) {
    image::ImageOutputSettings s;
    s.width = 32;
    s.height = 24;
    s.video = platform::BmpSettings{10, 20};
    s.directory = directory.c_str();
    return s;
}

// x and y are pixel positions in the frame and may lie between pixels; log and status are the
// complete lines expected for them.
struct FlashCase {
    double x, y;
    const char* log;
    const char* status;
};

// Positions are scaled by width - 1 and height - 1, and y is flipped so that the top row is 1. For
// x = 14.57 and y = 12.19 in a 32 by 24 frame, 14.57 / 31 gives 0.47 and 1 - 12.19 / 23 gives
// 0.47. The status line prints 1 as " 1.0", which keeps the field four characters wide like
// "0.47".
TEST(FlashImage, LogAndStatusLinesShowTheNormalisedPosition) {
    ScratchDirectory dir("flash_lines");
    std::string directory = dir.slash();
    image::ImageOutputSettings settings = small_settings(directory);
    std::vector<std::uint8_t> frame(32 * 24, 9);
    platform::ImageBuffer work;
    ASSERT_TRUE(work.allocate(32, 24));
    const FlashCase cases[] = {
        {31, 0, "03:05:20 Flash #1 at (1.00,1.00) pixel=57 snr=2.5\n",
         "03:05:20 Flash #1 ( 1.0, 1.0) pix=57 s=2.5"},
        {0, 23, "03:05:20 Flash #2 at (0.00,0.00) pixel=57 snr=2.5\n",
         "03:05:20 Flash #2 (0.00,0.00) pix=57 s=2.5"},
        {14.57, 12.19, "03:05:20 Flash #3 at (0.47,0.47) pixel=57 snr=2.5\n",
         "03:05:20 Flash #3 (0.47,0.47) pix=57 s=2.5"},
    };
    // Shared by all three cases: the count goes up before the line is written, so the first flash
    // is #1.
    stelor::output::FlashCounter counter;
    for (const FlashCase& c : cases) {
        TextSink log, status;
        stelor::output::FlashReport flash{57, 2.5f, c.x, c.y, frame.data(), 20.5f};
        EXPECT_TRUE(stelor::output::report_flash(settings, evening(), counter, flash, work.view(),
                                                 log, &status));
        EXPECT_EQ(log.texts, std::vector<std::string>{c.log});
        EXPECT_EQ(status.texts, std::vector<std::string>{c.status});
    }
    EXPECT_EQ(counter.count, 3);
    EXPECT_TRUE(dir.names().empty()) << "no image without SaveFlashImage";
}

TEST(FlashImage, SavesTheNumberedFrameWithItsStamp) {
    ScratchDirectory dir("flash_image");
    std::string directory = dir.slash();
    image::ImageOutputSettings settings = small_settings(directory);
    // Stamp position and frame size have to agree: 128, 24 is the lower right corner of this
    // frame.
    settings.width = 128;
    settings.flash_image = true;
    settings.time_stamp = 1;
    settings.time_stamp_x = 128;
    settings.time_stamp_y = 24;
    std::vector<std::uint8_t> frame(128 * 24, 9);
    platform::ImageBuffer work;
    ASSERT_TRUE(work.allocate(128, 24));
    // Four flashes are already counted, so this one becomes number 5 in the file name.
    stelor::output::FlashCounter counter{4};
    TextSink log;
    stelor::output::FlashReport flash{3, 1.0f, 5, 5, frame.data(), 20.5f};
    EXPECT_TRUE(stelor::output::report_flash(settings, evening(), counter, flash, work.view(), log,
                                             nullptr));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"flash005.bmp"});
    // The file has white stamp pixels while the caller's frame is still all 9, so stamping has to
    // happen outside that frame; the work buffer is passed in for this.
    EXPECT_EQ(frame, std::vector<std::uint8_t>(128 * 24, 9)) << "the frame stays unstamped";
    std::string out = read_independently({(dir.path() / "flash005.bmp").string()}, {"0,0"});
    // Stamped "03:05:20.50" at the lower right: white glyph pixels on grey 9.
    EXPECT_NE(out.find(" 128 24 L 1 10 20 "), std::string::npos) << out;
    EXPECT_NE(out.find(" 9 255 9\n"), std::string::npos) << out;
}

// The directory "gone" is never created, so opening the file fails. The flash is still logged
// first, then the warning and the note that the image was dropped, and the result is false.
TEST(FlashImage, UnwritableImageIsReported) {
    ScratchDirectory dir("flash_missing");
    std::string directory = dir.slash() + "gone/";
    image::ImageOutputSettings settings = small_settings(directory);
    settings.flash_image = true;
    std::vector<std::uint8_t> frame(32 * 24, 9);
    platform::ImageBuffer work;
    ASSERT_TRUE(work.allocate(32, 24));
    stelor::output::FlashCounter counter;
    TextSink log;
    stelor::output::FlashReport flash{3, 1.0f, 5, 5, frame.data(), 20.5f};
    EXPECT_FALSE(stelor::output::report_flash(settings, evening(), counter, flash, work.view(), log,
                                              nullptr));
    ASSERT_EQ(log.texts.size(), 3u);
    EXPECT_EQ(log.texts[1],
              "WARNING: Could not open file '" + directory + "flash001.bmp' for write!\n");
    EXPECT_EQ(log.texts[2], "         Flash image discarted.\n");
}

TEST(BackgroundImage, NamedByHourAndMinute) {
    ScratchDirectory dir("background");
    std::string directory = dir.slash();
    image::ImageOutputSettings settings = small_settings(directory);
    std::vector<std::uint8_t> mean(32 * 24);
    // The ramp makes misplaced rows visible. Because 251 is no multiple of the width, each of the
    // 24 rows starts with a different value: 0, 32, 64 and so on, with row 8 at 256 % 251 = 5. An
    // image stored upside down or shifted would not match.
    for (std::size_t i = 0; i < mean.size(); ++i) mean[i] = static_cast<std::uint8_t>(i % 251);
    core::GreyView background{mean.data(), 32, 24, 32};
    platform::ImageBuffer work;
    ASSERT_TRUE(work.allocate(32, 24));
    TextSink log, status;
    EXPECT_TRUE(stelor::output::save_background_image(settings, evening(), background, work.view(),
                                                      log, &status));
    // The sink keeps one entry per write, so the log must get the opening text and the result as
    // two separate writes, while the status gets one finished line.
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{"03:05:20 Save background image ... ", "ok!\n"}));
    EXPECT_EQ(status.texts, std::vector<std::string>{"03:05:20 Save background image ... ok!"});
    platform::ImageBuffer back;
    platform::BmpSettings stored;
    char error[200];
    ASSERT_TRUE(platform::import_bmp((dir.path() / "0305back.bmp").c_str(), back, stored, error,
                                     sizeof error))
        << error;
    EXPECT_EQ(std::vector<std::uint8_t>(back.view().pixels, back.view().pixels + 32 * 24), mean);
    EXPECT_EQ(stored.brightness, 10);
    EXPECT_EQ(stored.contrast, 20);
}

TEST(BackgroundImage, FailureLinesInLogAndStatus) {
    ScratchDirectory dir("background_fails");
    std::string directory = dir.slash();
    // On Linux /dev/full can be opened, but writing to it fails with a full device. This reaches
    // the write error rather than the open error tested further down. With buffered output such an
    // error may appear only at flush or close.
    std::filesystem::create_symlink("/dev/full", dir.path() / "0305back.bmp");
    image::ImageOutputSettings settings = small_settings(directory);
    std::vector<std::uint8_t> mean(32 * 24, 1);
    platform::ImageBuffer work;
    ASSERT_TRUE(work.allocate(32, 24));
    TextSink log, status;
    EXPECT_FALSE(stelor::output::save_background_image(
        settings, evening(), core::GreyView{mean.data(), 32, 24, 32}, work.view(), log, &status));
    EXPECT_EQ(status.texts, (std::vector<std::string>{"03:05:20 Save background image ...",
                                                      "03:05:20 WARNING: Could not save image!"}));
    // The warning starts with a newline because the opening text has left its log line unfinished.
    EXPECT_EQ(log.texts, (std::vector<std::string>{"03:05:20 Save background image ... ",
                                                   "\nWARNING: Could not write image data!\n",
                                                   "         Background image discarted.\n"}));

    std::string missing = dir.slash() + "gone/";
    // From here the open itself fails, and the log names the full path. The null status shows that
    // this sink is optional.
    settings.directory = missing.c_str();
    TextSink log2;
    EXPECT_FALSE(stelor::output::save_background_image(
        settings, evening(), core::GreyView{mean.data(), 32, 24, 32}, work.view(), log2, nullptr));
    EXPECT_EQ(log2.texts[1],
              "\nWARNING: Could not open file '" + missing + "0305back.bmp' for write!\n");
}

// The plots fill a 3 by 3 grid row by row, with a one pixel white line around and between them.
// That makes the mosaic 3 * 6 + 4 = 22 wide and 3 * 4 + 4 = 16 high. Plot i is filled with 10 + i,
// so a pixel's value tells which plot it came from.
TEST(NightEndImages, TracingMosaicPlacesNinePlotsOnWhite) {
    const int w = 6, h = 4;
    std::vector<std::vector<std::uint8_t>> plots;
    core::GreyView views[stelor::output::tracing_plot_count];
    for (int i = 0; i < 9; ++i) {
        plots.emplace_back(static_cast<std::size_t>(w * h), static_cast<std::uint8_t>(10 + i));
        // The view stays valid as plots grows: moving an inner vector keeps its heap buffer, so
        // the data pointer does not change.
        views[i] = core::GreyView{plots.back().data(), w, h, w};
    }
    ASSERT_EQ(stelor::output::tracing_mosaic_width(w), 22);
    ASSERT_EQ(stelor::output::tracing_mosaic_height(h), 16);
    platform::ImageBuffer mosaic;
    ASSERT_TRUE(mosaic.allocate(22, 16));
    stelor::output::build_tracing_mosaic(views, mosaic.view());
    core::GreyView m = mosaic.view();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 22; ++x) {
            int expected = 255;
            // Subtracting 1 skips the outer line, after which each cell is w + 1 by h + 1 with the
            // white line last. At x = 8, y = 6, col is 7 and row is 5, both at a cell start, so 10
            // + 1 * 3 + 1 = 14, the middle plot. At x = 7, col % 7 is 6 and the pixel is white.
            // The tests for >= 0 are needed because -1 % 7 is -1 in C++, which would pass as
            // inside a plot.
            int col = x - 1, row = y - 1;
            if (col >= 0 && row >= 0 && col % (w + 1) < w && row % (h + 1) < h)
                expected = 10 + (row / (h + 1)) * 3 + col / (w + 1);
            ASSERT_EQ(m.row(y)[x], expected) << x << "," << y;
        }
    }
}

// Both savers log an opening text and then "ok!" or an error, but they take the target
// differently: the sensitivity image gets a complete path, the tracing image a directory and a
// file name that are joined without a separator.
TEST(NightEndImages, SensitivityAndTracingImagesAreExportedAndFailuresReported) {
    ScratchDirectory dir("night_end");
    std::vector<std::uint8_t> pixels(32 * 24, 99);
    core::GreyView image{pixels.data(), 32, 24, 32};
    TextSink log, status;
    std::string sensitivity = (dir.path() / "sensitivity.bmp").string();
    EXPECT_TRUE(stelor::output::save_sensitivity_image(sensitivity.c_str(), image, {1, 2},
                                                       "05:59:00", log, &status));
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{"05:59:00 Saving sensitivity image ... ", "ok!\n"}));
    EXPECT_EQ(status.texts, std::vector<std::string>{"05:59:00 Save sensitivity image"});
    std::string directory = dir.slash();
    TextSink log2, status2;
    EXPECT_TRUE(stelor::output::save_tracing_image(directory.c_str(), "20261218.bmp", image, {1, 2},
                                                   "05:59:00", log2, &status2));
    EXPECT_EQ(log2.texts,
              (std::vector<std::string>{"05:59:00 Saving backward tracing image ... ", "ok!\n"}));
    EXPECT_EQ(status2.texts, std::vector<std::string>{"05:59:00 Save tracing image"});
    std::string out = read_independently({sensitivity, directory + "20261218.bmp"});
    // The 1 2 at the end are the brightness and contrast passed as {1, 2}, read back from the
    // file.
    EXPECT_NE(out.find(" 32 24 L 1 1 2 "), std::string::npos) << out;

    std::string missing = dir.slash() + "gone/";
    TextSink log3;
    std::string bad = missing + "s.bmp";
    EXPECT_FALSE(
        stelor::output::save_sensitivity_image(bad.c_str(), image, {}, "05:59:00", log3, nullptr));
    // The error text again begins with a newline to end the open log line, and names the whole
    // path even where directory and name came separately.
    EXPECT_EQ(log3.texts[1],
              "\n         ERROR: Could not write sensitivity image '" + bad + "'!\n");
    TextSink log4;
    EXPECT_FALSE(stelor::output::save_tracing_image(missing.c_str(), "t.bmp", image, {}, "05:59:00",
                                                    log4, nullptr));
    EXPECT_EQ(log4.texts[1],
              "\n         ERROR: Could not write backward tracing image '" + missing + "t.bmp'!\n");
}

// Each call takes the next two-digit number, starting at 00, so repeated screenshots do not
// overwrite one another while the same counter is used.
TEST(ScreenshotFile, CounterNamesTheFilesFromZero) {
    ScratchDirectory dir("screenshots");
    platform::ImageBuffer screen;
    ASSERT_TRUE(screen.allocate(platform::display_width, platform::display_height));
    platform::clear(screen.view(), 40);
    image::ScreenshotCounter counter;
    std::string directory = dir.slash();
    char error[200] = "";
    EXPECT_TRUE(
        image::save_screenshot(screen.view(), counter, directory.c_str(), {}, error, sizeof error));
    EXPECT_TRUE(
        image::save_screenshot(screen.view(), counter, directory.c_str(), {}, error, sizeof error));
    EXPECT_EQ(counter.next, 2);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"screen00.bmp", "screen01.bmp"}));
    std::string out = read_independently({(dir.path() / "screen01.bmp").string()});
    EXPECT_NE(out.find(" 1024 768 L 1 "), std::string::npos) << out;

    std::string missing = dir.slash() + "gone/";
    EXPECT_FALSE(
        image::save_screenshot(screen.view(), counter, missing.c_str(), {}, error, sizeof error));
    // A failed save uses up its number as well: the counter moves from 2 to 3, and the error text
    // names screen02.bmp.
    EXPECT_EQ(counter.next, 3);
    EXPECT_NE(std::string(error).find("screen02.bmp"), std::string::npos) << error;
}

} // namespace
