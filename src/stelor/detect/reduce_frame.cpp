#include "stelor/detect/reduce_frame.h"

namespace stelor::detect {

const std::uint8_t* reduce_frame(const std::uint8_t* grabbed, int scale, int width, int height,
                                 std::uint8_t* work) {
    if (scale != 2) return grabbed;
    const int grab_width = 2 * width;
    const int last_grabbed_row = 2 * height - 1;
    for (int y = 0; y < height; ++y) {
        int lower = 2 * y + 2;
        if (lower > last_grabbed_row) lower = last_grabbed_row;
        const std::uint8_t* top = grabbed + static_cast<long>(2 * y) * grab_width;
        const std::uint8_t* bottom = grabbed + static_cast<long>(lower) * grab_width;
        std::uint8_t* out = work + static_cast<long>(y) * width;
        for (int x = 0; x < width; ++x) {
            int sum = top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1];
            out[x] = static_cast<std::uint8_t>(sum >> 2);
        }
    }
    return work;
}

} // namespace stelor::detect
