// The time stamp burnt into saved images: the time (and date) at which a frame was taken, reckoned
// back from the current frame's time, drawn in the fixed 8x16 font and combined into the image by
// a bitwise OR so that the picture under the glyphs' background stays as it was.
#pragma once

#include "common/core/civil_time.h"

#include <cstddef>

#include "common/core/grey_view.h"
#include "common/image/image_output_settings.h"

namespace image {

// Text heights that place a stamp: one line (16) or one line higher (32).
inline constexpr int stamp_line_height = 16;

// Room for a stamp text ("yyyy/mm/dd hh:mm:ss.ss" and the terminating zero).
inline constexpr std::size_t stamp_text_size = 32;

// The time of a frame taken at `frame_seconds` within its minute: the current minute, or the one
// before when the frame's seconds exceed the current seconds; the hour, the day, the month and the
// year roll back with it (day 0 is the last day of the month before, 29 February in years
// divisible by 4; month 0 is December of the year before).
core::CivilTime frame_stamp_time(const CurrentTime& now, float frame_seconds);

// The stamp text: `mode` 1 "%02i:%02i:%5.2f" (hour, minute, seconds), 2 "%4i/%02i/%02i
// %02i:%02i:%5.2f" (date first), with a blank before one-digit seconds replaced by "0"
// ("07.25"). Empty for other modes.
void format_time_stamp(char* text, std::size_t size, int mode, const core::CivilTime& time);

// Burns `text` into `image`: its top-left corner at x = scale * x_position - 8 * length and
// y = scale * y_position - text_height, each limited to the range that keeps the text inside the
// image (so an unset, negative position puts it at the left or top edge); glyph pixels are ORed
// into the image with grey 255. `scale` is the image's size in working-size pixels (2 for a
// full-size frame at grab scale 2, 1 for working-size images).
void burn_text(const core::GreyView& image, const char* text, int scale, int x_position,
               int y_position, int text_height);

// Burns the time of a frame taken at `frame_seconds` into `image` (of `scale` times the working
// size) with the settings' stamp mode and position; nothing with `TimeStamp` 0.
void burn_time_stamp(const core::GreyView& image, const ImageOutputSettings& settings, int scale,
                     const CurrentTime& now, float frame_seconds, int text_height);

} // namespace image
