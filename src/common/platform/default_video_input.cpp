/*
 * Builds a capture device path from a grabber number that counts from one: 3 gives /dev/video2,
 * while 0 and negative numbers give /dev/video0.
 */
#include "common/platform/default_video_input.h"

#include <cstdio>

namespace platform {

bool default_video_input(int grabber_device_number, char* text, std::size_t size) {
    if (text == nullptr || size == 0) return false;
    const int device = grabber_device_number >= 1 ? grabber_device_number - 1 : 0;
    const int n = std::snprintf(text, size, "/dev/video%d", device);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

} // namespace platform
