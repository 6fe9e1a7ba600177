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

// Keeps the presentation times of a stream rising across a discontinuity of its time stamps
// (concatenated recordings, a camera that restarts its clock).
struct RisingTime {
    bool started = false;
    double last_s = 0.0;   // the last time handed out
    double offset_s = 0.0; // added to the stream's own times since the last discontinuity
};

// The time of a frame whose own time is raw_s: raw_s plus the offset. When that is not later
// than the last time handed out, the stream has jumped back: the offset moves so that this frame
// comes one period after the last one, and the result reports the jump. Forward jumps pass.
struct RisingTimeStep {
    double time_s = 0.0;
    bool jumped_back = false;
};
RisingTimeStep rising_time(RisingTime& state, double raw_s, FramePeriod period);

} // namespace platform
