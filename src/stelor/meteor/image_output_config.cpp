/*
 * Reduces the integer keys of the configuration record to the few values the image output
 * distinguishes, and copies a frame time into the form it takes. Unexpected key values fall back
 * to a default here, so later code need not check them again. The two functions keep no state and
 * do not depend on each other.
 */
#include "stelor/meteor/image_output_config.h"

#include <algorithm>
#include <cstdint>

namespace stelor::meteor {

namespace {

// Only 1 switches an option on; 0, negative and larger values all count as no.
bool yes(int field) {
    return field == 1;
}

// Clamps before narrowing, because the bare cast would wrap: 300 gives 255 here and not 44, and -5
// gives 0.
std::uint8_t byte_of(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

image::ImageOutputSettings image_output_settings(const config::Config& config, int width,
                                                 int height, int brightness, int contrast,
                                                 const char* directory) {
    image::ImageOutputSettings s;
    s.width = width;
    s.height = height;
    s.scale = config.grab_scale == 2 ? 2 : 1;
    s.time_stamp = config.TimeStamp == 1 || config.TimeStamp == 2 ? config.TimeStamp : 0;
    s.time_stamp_x = config.TimeStampXPosition;
    s.time_stamp_y = config.TimeStampYPosition;
    switch (config.SaveSingleFrames) {
    case config::single_frames_yes:
        s.single_frames = image::single_frames_all;
        break;
    case config::single_frames_first:
        s.single_frames = image::single_frames_first;
        break;
    // Takes in unset keys as well as unknown values, so nothing is saved by accident.
    default:
        s.single_frames = image::single_frames_none;
        break;
    }
    s.meteor_band = yes(config.SaveMeteorBand);
    s.sum_image = yes(config.SaveSumImage);
    s.flash_image = yes(config.SaveFlashImage);
    s.file_name_rule = config.FileNameRule == 2 ? 2 : 1;
    s.meteor_image_flag = config.meteor_image_flag == 1;
    s.video = platform::BmpSettings{byte_of(brightness), byte_of(contrast)};
    // A null directory becomes the empty text.
    s.directory = directory != nullptr ? directory : "";
    return s;
}

image::CurrentTime image_current_time(const time::FrameTime& frame_time) {
    image::CurrentTime now;
    now.year = frame_time.date.date.year;
    now.month = frame_time.date.date.month;
    now.day = frame_time.date.date.day;
    now.hour = frame_time.hour;
    now.minute = frame_time.minute;
    now.seconds = frame_time.seconds;
    now.time_text = frame_time.time_text;
    return now;
}

} // namespace stelor::meteor
