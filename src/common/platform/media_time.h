// Presentation times of decoded frames, in seconds from the first frame.
#pragma once

#include "common/platform/video_format.h"

namespace platform {

// Snaps a frame's raw presentation time raw_s (seconds from the first frame, from the stream's
// time stamps) onto the grid n * period of the stream's constant frame period, when it lies within
// a quarter period of a grid point. Containers with coarse time bases (Matroska stores
// milliseconds) then still give exact NTSC steps of 1001/30000 s; times off the grid (a variable
// frame rate) pass unchanged.
double snap_to_frame_grid(double raw_s, FramePeriod period);

} // namespace platform
