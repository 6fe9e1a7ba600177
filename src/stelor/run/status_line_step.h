// The status line of the night: every StatusInterval minutes of the night's time, in the log and
// on the console (see status_line.h for its layout).
#pragma once

#include <chrono>

#include "stelor/run/status_line.h"

namespace stelor::run {

struct Run;

// What the status step counts between its lines.
struct StatusRun {
    StatusClock clock;
    long frames = 0;                                   // frames taken since the start
    long repeated = 0;                                 // of them repeated by the video source
    long frames_at_line = 0;                           // frames at the last line (or the start)
    std::chrono::steady_clock::time_point line_wall{}; // when that was
};

// Once per frame: counts the frame and logs the status line when it is due.
void status_line_step(Run& r);

} // namespace stelor::run
