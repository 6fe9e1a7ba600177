// Screenshots continue after the highest number already in the folder, so that a new run never
// overwrites an older run's pictures.
#include "common/image/screenshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Screenshot, NumbersContinueAfterTheHighestInTheFolder) {
    char pattern[] = "/tmp/stelor-screenshot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    EXPECT_EQ(image::next_screenshot_number(dir.c_str()), 0);
    for (const char* name : {"screen00.bmp", "screen07.bmp", "screen123.bmp", "screenx.bmp",
                             "screen99.txt", "myscreen500.bmp", "screen.bmp"})
        std::ofstream(dir / name) << "x";
    EXPECT_EQ(image::next_screenshot_number(dir.c_str()), 124);
    // The next screenshot takes that number; the older files stay as they were.
    image::ScreenshotCounter counter{image::next_screenshot_number(dir.c_str())};
    std::uint8_t pixels[4] = {1, 2, 3, 4};
    core::GreyView view{pixels, 2, 2, 2};
    char error[200] = "";
    const std::string folder = dir.string() + "/";
    ASSERT_TRUE(image::save_screenshot(view, counter, folder.c_str(), platform::BmpSettings{},
                                       error, sizeof error))
        << error;
    EXPECT_TRUE(fs::exists(dir / "screen124.bmp"));
    EXPECT_EQ(fs::file_size(dir / "screen07.bmp"), 1u);
    EXPECT_EQ(image::next_screenshot_number((dir / "missing").c_str()), 0);
    fs::remove_all(dir);
}

} // namespace
