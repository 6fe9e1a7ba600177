/*
 * Builds a meteor's sum image from its frames, thins it to the working size and draws the track in
 * black, each step working directly on the pixels of the views passed in.
 */
#include "stelor/output/sum_image.h"

#include <algorithm>
#include <cstring>

#include "common/platform/drawing.h"

namespace stelor::output {

void max_of_frames(const core::GreyView& sum, const std::uint8_t* const* frames, int frame_count) {
    if (frame_count < 1 || sum.pixels == nullptr) return;
    const long width = sum.width;
    for (int y = 0; y < sum.height; ++y) {
        std::uint8_t* out = sum.row(y);
        // The first frame seeds the row, so old contents of the sum image do not count and the
        // maximum starts at the second frame.
        std::memcpy(out, frames[0] + y * width, static_cast<std::size_t>(width));
        for (int f = 1; f < frame_count; ++f) {
            // Frames are packed with no gap between rows, so the row start is y * width, while the
            // sum image finds its own rows.
            const std::uint8_t* in = frames[f] + y * width;
            for (long x = 0; x < width; ++x) out[x] = std::max(out[x], in[x]);
        }
    }
}

void reduce_to_working_size(const core::GreyView& sum, int scale, const core::GreyView& copy) {
    // Both sizes bound the loops; pixels of the copy with no source pixel keep their old value.
    for (int y = 0; y < copy.height && y * scale < sum.height; ++y) {
        const std::uint8_t* in = sum.row(y * scale);
        std::uint8_t* out = copy.row(y);
        for (int x = 0; x < copy.width && x * scale < sum.width; ++x) out[x] = in[x * scale];
    }
}

void draw_track_marks(const core::GreyView& image, int x1, int y1, int x2, int y2) {
    const platform::DrawColours black{0, 0};
    platform::draw_line(image, black, x1, y1, x2, y2);
    const int ends[2][2] = {{x1, y1}, {x2, y2}};
    for (const auto& e : ends) {
        platform::draw_line(image, black, e[0] - 2, e[1] - 2, e[0] + 2, e[1] + 2);
        platform::draw_line(image, black, e[0] - 2, e[1] + 2, e[0] + 2, e[1] - 2);
    }
}

} // namespace stelor::output
