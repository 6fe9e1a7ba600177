/*
 * Compares two pictures row by row, each with its own stride, either counting pixels that differ
 * beyond a small tolerance or requiring equal bytes, and returns early once a difference decides
 * the result.
 */
#include "common/platform/picture_change.h"

#include <cstring>

namespace platform {

namespace {

constexpr int changed_level = 2;
constexpr int changed_count = 50;

} // namespace

bool picture_changed(const std::uint8_t* picture, std::ptrdiff_t stride,
                     const std::uint8_t* previous, std::ptrdiff_t previous_stride, int width,
                     int height) {
    int changed = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* a = picture + y * stride;
        const std::uint8_t* b = previous + y * previous_stride;
        for (int x = 0; x < width; ++x) {
            const int d = static_cast<int>(a[x]) - static_cast<int>(b[x]);
            // The count rises only when the level test passes: a difference of 2 either way is
            // ignored, 3 counts.
            if ((d > changed_level || d < -changed_level) && ++changed == changed_count)
                return true;
        }
    }
    // Fewer than 50 changed pixels end here, so a picture with under 50 pixels in total never
    // counts as changed.
    return false;
}

bool picture_identical(const std::uint8_t* picture, std::ptrdiff_t stride,
                       const std::uint8_t* previous, std::ptrdiff_t previous_stride,
                       std::size_t row_bytes, int height) {
    for (int y = 0; y < height; ++y) {
        // Bytes beyond row_bytes may differ without effect.
        if (std::memcmp(picture + y * stride, previous + y * previous_stride, row_bytes) != 0)
            return false;
    }
    return true;
}

} // namespace platform
