// The video input used when the configuration names none: the capture device of the configured
// grabber number.
#pragma once

#include <cstddef>

namespace platform {

// Writes the default input text into `text` (size bytes): "/dev/video0" for grabber device
// number 0 (the default board) and below, "/dev/video<N-1>" for device number N >= 1. Returns
// false when the text does not fit.
bool default_video_input(int grabber_device_number, char* text, std::size_t size);

} // namespace platform
