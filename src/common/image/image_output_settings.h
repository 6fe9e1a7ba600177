// The settings of the image output, filled by the detection program from its configuration: the
// frame geometry, the time stamp, which meteor images are saved and how they are named, the video
// settings stored in every BMP file and the night's output directory. Each field names the
// configuration key it comes from.
#pragma once

#include "common/core/civil_time.h"
#include "common/platform/bmp_file.h"

namespace image {

// `SaveSingleFrames`: no, yes (every frame of a meteor) or first (its first frame only).
enum SingleFrames : int { single_frames_none = 0, single_frames_all = 1, single_frames_first = 2 };

struct ImageOutputSettings {
    int width = 384;  // W, working width in pixels
    int height = 288; // H, working height in pixels
    int scale = 1;    // S, grab scale (`InternalResolution` full 1, max 2)
    // `TimeStamp`: 0 none, 1 time only, 2 date and time.
    int time_stamp = 0;
    // `TimeStampXPosition`, `TimeStampYPosition`: lower right corner of the stamp in working-size
    // pixels; an unset (negative) value puts the stamp at the left or top edge.
    int time_stamp_x = -999;
    int time_stamp_y = -999;
    int single_frames = single_frames_none; // `SaveSingleFrames`
    bool meteor_band = false;               // `SaveMeteorBand`
    bool sum_image = false;                 // `SaveSumImage`
    bool flash_image = false;               // `SaveFlashImage`
    int file_name_rule = 1;                 // `FileNameRule`: 1 by number, 2 by time
    bool meteor_image_flag = false;         // a window content "m": draw the track in the copy
    platform::BmpSettings video;            // brightness and contrast stored in bytes 6 and 7
    const char* directory = "";             // the night's directory, ending in '/'
};

// The time of the frame being processed and the observing date: every saved image's time stamp
// is reckoned back from it.
struct CurrentTime : core::CivilTime {
    const char* time_text = "00:00:00"; // "hh:mm:ss" of the current frame
};

} // namespace image
