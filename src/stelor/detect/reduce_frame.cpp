/*
 * Halves a grabbed frame in both directions by summing four pixels for each working pixel. One row
 * routine picks the source pixels and hands each sum to a callback, so the 8-bit and the
 * quarter-level outputs differ only in how they store it.
 */
#include "stelor/detect/reduce_frame.h"

namespace stelor::detect {

namespace {

// The sums of the four grabbed pixels of working row y, each through `store`.
template <typename Store>
void row_sums(const std::uint8_t* grabbed, int width, int height, int y, Store store) {
    const int grab_width = 2 * width;
    const int last_grabbed_row = 2 * height - 1;
    int lower = 2 * y + 2;
    // With height 480, row 479 asks for grabbed row 960 and gets 959.
    if (lower > last_grabbed_row) lower = last_grabbed_row;
    const std::uint8_t* top = grabbed + static_cast<long>(2 * y) * grab_width;
    const std::uint8_t* bottom = grabbed + static_cast<long>(lower) * grab_width;
    for (int x = 0; x < width; ++x)
        store(x, top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]);
}

} // namespace

void reduce_row(const std::uint8_t* grabbed, int width, int height, int y, std::uint8_t* out) {
    row_sums(grabbed, width, height, y,
             [out](int x, int sum) { out[x] = static_cast<std::uint8_t>(sum >> 2); });
}

void reduce_frame_quarters(const std::uint8_t* grabbed, int width, int height,
                           std::uint16_t* quarters) {
    for (int y = 0; y < height; ++y) {
        std::uint16_t* out = quarters + static_cast<long>(y) * width;
        // The sum is at most 4 * 255 = 1020; pixels 10, 10, 10, 11 keep 41 here, where reduce_row
        // stores 10.
        row_sums(grabbed, width, height, y,
                 [out](int x, int sum) { out[x] = static_cast<std::uint16_t>(sum); });
    }
}

const std::uint8_t* reduce_frame(const std::uint8_t* grabbed, int scale, int width, int height,
                                 std::uint8_t* work) {
    // The result then aliases the grabbed frame and work stays unwritten, so callers must read
    // through the returned pointer.
    if (scale != 2) return grabbed;
    for (int y = 0; y < height; ++y)
        reduce_row(grabbed, width, height, y, work + static_cast<long>(y) * width);
    return work;
}

} // namespace stelor::detect
