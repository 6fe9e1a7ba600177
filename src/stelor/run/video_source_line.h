// The line that names the video source at start: its own picture size and frame rate, and the
// grab size it is scaled to when that differs.
#pragma once

#include <cstddef>

namespace stelor::run {

// The source as the decoder found it and the size the night grabs at, in pixels.
struct VideoSourceShape {
    int source_width = 0;
    int source_height = 0;
    long period_num = 1; // the frame period num/den seconds
    long period_den = 25;
    int grab_width = 0;
    int grab_height = 0;
};

// Formats "Video source 1280 × 720 at 25 fps, scaled to 768 × 576\n" into text (size bytes):
// the rate in whole frames per second when it is one, else with two decimals (29.97); without
// ", scaled to ..." when the source has the grab size; an unknown source size (0) as the grab
// size. The multiplication sign is "×" in UTF-8 (utf8) and "x" in code page 437, which has none.
void format_video_source_line(char* text, std::size_t size, const VideoSourceShape& shape,
                              bool utf8);

} // namespace stelor::run
