// The image output's plain settings and current time, taken from the detection program's
// configuration record and frame time.
#pragma once

#include "common/image/image_output_settings.h"
#include "stelor/config/config_record.h"
#include "stelor/time/frame_time.h"

namespace stelor::meteor {

// The settings of the image output for frames of width x height working pixels, the video
// brightness and contrast (0..255) and the night's directory (ending in '/'; the text must stay
// valid while the settings are used). Keys that are not set count as "no", `TimeStamp` as 0 and
// `FileNameRule` as 1; unset stamp positions put the stamp at the top left.
image::ImageOutputSettings image_output_settings(const config::Config& config, int width,
                                                 int height, int brightness, int contrast,
                                                 const char* directory);

// The current frame's time and the observing date as the image output reckons its stamps from.
// The time text points into `frame_time`.
image::CurrentTime image_current_time(const time::FrameTime& frame_time);

} // namespace stelor::meteor
