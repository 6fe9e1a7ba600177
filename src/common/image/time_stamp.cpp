/*
 * Works out when a frame was taken, formats that time and draws it into the image.
 * burn_time_stamp() chains the three steps: frame_stamp_time() borrows from the larger units where
 * needed, format_time_stamp() writes the text, and burn_text() places it and merges the glyphs.
 * The text buffers and the glyph buffer are all sized from stamp_text_size.
 */
#include "common/image/time_stamp.h"

#include "common/core/civil_time.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/platform/drawing.h"

namespace image {

namespace {


constexpr int glyph_width = 8;
constexpr int glyph_height = 16;
constexpr int max_stamp_length = static_cast<int>(stamp_text_size) - 1;

} // namespace

core::CivilTime frame_stamp_time(const CurrentTime& now, float frame_seconds) {
    core::CivilTime t{now.year, now.month, now.day, now.hour, now.minute, frame_seconds};
    // The borrow is one minute at most, so the frame must be less than a minute old. At 00:00:05
    // on 1 March 2024 a frame at 58 s gives minute -1, which becomes 59, then hour 23, and day 0
    // becomes 29 February.
    if (frame_seconds > now.seconds) --t.minute;
    if (t.minute < 0) {
        t.minute += 60;
        --t.hour;
    }
    if (t.hour < 0) {
        t.hour += 24;
        --t.day;
    }
    if (t.day < 1) {
        --t.month;
        if (t.month < 1) {
            t.month = 12;
            --t.year;
        }
        t.day = core::month_length(t.month, t.year);
    }
    return t;
}

void format_time_stamp(char* text, std::size_t size, int mode, const core::CivilTime& time) {
    if (text == nullptr || size == 0) return;
    text[0] = '\0';
    // n stays 0 for other modes, so the blank is then not looked for. snprintf returns the full
    // length even when it cuts the text, hence the comparison with size before text[n - 5] is
    // touched.
    int n = 0;
    if (mode == 1) {
        n = std::snprintf(text, size, "%02i:%02i:%5.2f", time.hour, time.minute,
                          static_cast<double>(time.seconds));
    } else if (mode == 2) {
        n = std::snprintf(text, size, "%4i/%02i/%02i %02i:%02i:%5.2f", time.year, time.month,
                          time.day, time.hour, time.minute, static_cast<double>(time.seconds));
    }
    // The seconds field is the last five characters.
    if (n >= 5 && static_cast<std::size_t>(n) < size && text[n - 5] == ' ') text[n - 5] = '0';
}

void burn_text(const core::GreyView& image, const char* text, int scale, int x_position,
               int y_position, int text_height) {
    if (image.pixels == nullptr || text == nullptr) return;
    int length = static_cast<int>(std::min<std::size_t>(std::strlen(text), max_stamp_length));
    if (length == 0) return;
    int text_width = glyph_width * length;
    long x = static_cast<long>(scale) * x_position - text_width;
    long y = static_cast<long>(scale) * y_position - text_height;
    // The lower limit is applied last, so a text wider than the image starts at 0 and loses its
    // right end. With scale 2, x_position 320 and 11 characters, x is 640 - 88 = 552, which just
    // fits an image 640 wide.
    x = std::max(0L, std::min<long>(x, image.width - text_width));
    y = std::max(0L, std::min<long>(y, image.height - text_height));

    // The text is drawn into a cleared buffer of its own and ORed into the image.
    std::uint8_t cells[glyph_height][glyph_width * max_stamp_length] = {};
    core::GreyView work{&cells[0][0], text_width, glyph_height, glyph_width * max_stamp_length};
    char shown[stamp_text_size];
    std::memcpy(shown, text, static_cast<std::size_t>(length));
    shown[length] = '\0';
    platform::draw_text(work, platform::DrawColours{255, 0}, 0, 0, shown);
    for (int row = 0; row < glyph_height; ++row) {
        long iy = y + row;
        // The glyph rows are always 16, whatever text_height says, so rows below a low image are
        // skipped here.
        if (iy < 0 || iy >= image.height) continue;
        std::uint8_t* out = image.row(static_cast<int>(iy));
        for (int col = 0; col < text_width; ++col) {
            long ix = x + col;
            if (ix >= 0 && ix < image.width) out[ix] |= cells[row][col];
        }
    }
}

void burn_time_stamp(const core::GreyView& image, const ImageOutputSettings& settings, int scale,
                     const CurrentTime& now, float frame_seconds, int text_height) {
    if (settings.time_stamp == 0) return;
    char text[stamp_text_size];
    format_time_stamp(text, sizeof text, settings.time_stamp, frame_stamp_time(now, frame_seconds));
    burn_text(image, text, scale, settings.time_stamp_x, settings.time_stamp_y, text_height);
}

} // namespace image
