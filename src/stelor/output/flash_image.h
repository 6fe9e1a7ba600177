// A flash seen by the detection: its log line, its status line and, when configured, its image.
#pragma once

#include <cstdint>

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "common/image/image_output_settings.h"

namespace stelor::output {

// The flashes of this run; numbers start at 1.
struct FlashCounter {
    int count = 0;
};

// What the flash detection hands over.
struct FlashReport {
    int pixel_count = 0;
    float snr = 0.0f;                    // the flash's ratio in units of the recognition threshold
    double x = 0.0;                      // column of the frame's largest ratio, working pixels
    double y = 0.0;                      // row
    const std::uint8_t* frame = nullptr; // the working frame, width x height bytes
    float frame_seconds = 0.0f;          // seconds within the minute of the frame
};

// A normalised position value "%4.2f" as the status lines show it: " 1.0" for one that prints
// as "1.00". `text` holds at least 16 bytes.
void format_status_position(char* text, double value);

// Counts the flash; logs "%s Flash #%i at (%4.2f,%4.2f) pixel=%i snr=%3.1f\n" (current time
// text, number, X = x / (W - 1), Y = 1 - y / (H - 1), pixels, ratio), shows "%s Flash #%i (%s,%s)
// pix=%i s=%3.1f" on `status` (may be null) and, with `SaveFlashImage`, writes "flash%03i.bmp" into
// the directory: the working frame, time-stamped in `work` (working size) when stamps are on.
// False when the image was due but could not be written; that is logged as a warning.
bool report_flash(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                  FlashCounter& counter, const FlashReport& flash, const core::GreyView& work,
                  core::MessageSink& log, core::MessageSink* status);

} // namespace stelor::output
