// Saving the images of a meteor once its frames are all in the frame ring: the single frames, the
// band file and the sum image, as configured, each announced in the log and finished with "ok!"
// or a warning.
#pragma once

#include <cstdint>

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "common/image/image_output_settings.h"

namespace stelor::output {

// The meteor to save, filled from its track and the frame ring.
struct MeteorImageInput {
    int number = 0;                     // meteor number of the night, from 1
    const char* time_text = "";         // the meteor's first time text "hh:mm:ss"
    int name_suffix = 0;                // the suffix of its file names (0: none)
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // first and last point, working pixels
    int frame_count = 0;                // frames to save, before and after frames included
    // The frames in time order, each scale * width x scale * height bytes, rows top first (the
    // ring slots from the first saved one on).
    const std::uint8_t* const* frames = nullptr;
    // Seconds within the minute at which each frame was taken (the frame-time ring entries).
    const float* frame_seconds = nullptr;
};

// Work images owned by the caller for the whole run: `frame_copy` and `sum` of the full grab
// size, `display` of the working size (the copy of the last sum image the screen shows).
struct MeteorImageBuffers {
    core::GreyView frame_copy;
    core::GreyView sum;
    core::GreyView display;
};

// Saves the meteor's single frames (`SaveSingleFrames` yes: all, first: the first one), its band
// file (`SaveMeteorBand`) and its sum image (`SaveSumImage`) into settings.directory, logging
// through `log`. Returns the number of failures (single frames and sum image count one each; a
// failed band file is reported but not counted). When the sum image is made, buffers.display
// holds its working-size copy, with the track drawn when the meteor-image flag is set. A meteor
// without frames saves nothing and returns 0.
int save_meteor_images(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                       const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
                       core::MessageSink& log);

} // namespace stelor::output
