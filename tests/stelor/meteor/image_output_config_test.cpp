/*
 * Checks how the observer's configuration and the time of a frame are turned into the plain
 * structures that the image saving takes. The first two tests each fill a Config, pass it with the
 * frame size, brightness, contrast and directory through image_output_settings, and compare the
 * fields that come out. The last one does the same for a FrameTime and image_current_time. No
 * image is written and the tests share no state.
 */
#include "stelor/meteor/image_output_config.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ImageOutputConfig, UnsetKeysSaveNothingAndStampNothing) {
    stelor::config::Config config;
    image::ImageOutputSettings s =
        stelor::meteor::image_output_settings(config, 384, 288, 128, 130, "/night/");
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.time_stamp, 0);
    EXPECT_EQ(s.single_frames, image::single_frames_none);
    EXPECT_FALSE(s.meteor_band);
    EXPECT_FALSE(s.sum_image);
    EXPECT_FALSE(s.flash_image);
    EXPECT_EQ(s.file_name_rule, 1);
    EXPECT_FALSE(s.meteor_image_flag);
    EXPECT_LT(s.time_stamp_x, 0); // the stamp then goes to the top left corner
    EXPECT_EQ(s.video.brightness, 128);
    EXPECT_EQ(s.video.contrast, 130);
    EXPECT_STREQ(s.directory, "/night/");
}

TEST(ImageOutputConfig, ConfiguredKeysCarryOver) {
    stelor::config::Config config;
    config.grab_scale = 2;
    config.TimeStamp = 2;
    config.TimeStampXPosition = 380;
    config.TimeStampYPosition = 280;
    config.SaveSingleFrames = stelor::config::single_frames_first;
    config.SaveMeteorBand = 1;
    config.SaveSumImage = 1;
    config.SaveFlashImage = 1;
    config.FileNameRule = 2;
    config.meteor_image_flag = 1;
    // Brightness 300 and contrast -4 lie outside the range of a byte on purpose: they must arrive
    // as 255 and 0, held at the nearer limit and not wrapped around.
    image::ImageOutputSettings s =
        stelor::meteor::image_output_settings(config, 384, 288, 300, -4, "");
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.time_stamp, 2);
    EXPECT_EQ(s.time_stamp_x, 380);
    EXPECT_EQ(s.time_stamp_y, 280);
    EXPECT_EQ(s.single_frames, image::single_frames_first);
    EXPECT_TRUE(s.meteor_band && s.sum_image && s.flash_image && s.meteor_image_flag);
    EXPECT_EQ(s.file_name_rule, 2);
    EXPECT_EQ(s.video.brightness, 255);
    EXPECT_EQ(s.video.contrast, 0);
    // The two sides have separate enumerations, so the value is translated by meaning: "yes" in
    // the configuration becomes "all" for the image code.
    config.SaveSingleFrames = stelor::config::single_frames_yes;
    EXPECT_EQ(stelor::meteor::image_output_settings(config, 384, 288, 0, 0, "").single_frames,
              image::single_frames_all);
}

TEST(ImageOutputConfig, CurrentTimeFromTheFrameTime) {
    stelor::time::FrameTime ft;
    ft.hour = 0;
    ft.minute = 0;
    // The fraction of a second must survive next to the text, which shows whole seconds only.
    ft.seconds = 0.3f;
    ft.date.date = {1, 1, 2027};
    std::snprintf(ft.time_text, sizeof ft.time_text, "00:00:00");
    image::CurrentTime now = stelor::meteor::image_current_time(ft);
    EXPECT_EQ(now.year, 2027);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 1);
    EXPECT_FLOAT_EQ(now.seconds, 0.3f);
    EXPECT_STREQ(now.time_text, "00:00:00");
}

} // namespace
