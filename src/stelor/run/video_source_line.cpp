/*
 * Words the start-up line about the video source, choosing between a plain and a scaled form and
 * between a whole and a fractional rate.
 */
#include "stelor/run/video_source_line.h"

#include <cstdio>

namespace stelor::run {

void format_video_source_line(char* text, std::size_t size, const VideoSourceShape& shape,
                              bool utf8) {
    // These two bytes are the UTF-8 multiplication sign.
    const char* times = utf8 ? "\xC3\x97" : "x";
    const bool known = shape.source_width > 0 && shape.source_height > 0;
    const int w = known ? shape.source_width : shape.grab_width;
    const int h = known ? shape.source_height : shape.grab_height;
    char rate[32];
    // The rate is the inverse of the period: 1/25 gives "25", 1001/30000 gives "29.97". Testing
    // period_num first keeps zero out of the remainder.
    if (shape.period_num > 0 && shape.period_den % shape.period_num == 0) {
        std::snprintf(rate, sizeof rate, "%ld", shape.period_den / shape.period_num);
    } else {
        const double fps = shape.period_num > 0 ? static_cast<double>(shape.period_den) /
                                                      static_cast<double>(shape.period_num)
                                                : 0.0;
        std::snprintf(rate, sizeof rate, "%.2f", fps);
    }
    // An unknown source size has already taken the grab size, so it lands here and no scaling is
    // claimed.
    if (w == shape.grab_width && h == shape.grab_height) {
        std::snprintf(text, size, "Video source %i %s %i at %s fps\n", w, times, h, rate);
    } else {
        std::snprintf(text, size, "Video source %i %s %i at %s fps, scaled to %i %s %i\n", w, times,
                      h, rate, shape.grab_width, times, shape.grab_height);
    }
}

} // namespace stelor::run
