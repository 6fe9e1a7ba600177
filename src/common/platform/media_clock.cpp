/*
 * Fixes the start minute once, in whichever method runs first, and places each frame by its
 * distance from the first presentation time.
 */
#include "common/platform/media_clock.h"

#include <cmath>

namespace platform {

void MediaClock::set_frame_time(double presentation_s) {
    if (!start_known_) {
        start_known_ = true;
        // The integer division drops the seconds before scaling to microseconds: 125000 ms gives
        // 2, then 120000000.
        start_wall_us_ = source_.wall_ms() / 60000 * 60000000;
    }
    if (!started_) {
        started_ = true;
        first_presentation_s_ = presentation_s;
    }
    frame_us_ = start_wall_us_ + std::llround((presentation_s - first_presentation_s_) * 1e6);
}

ClockReading MediaClock::now() {
    if (!start_known_) {
        start_known_ = true;
        start_wall_us_ = source_.wall_ms() / 60000 * 60000000;
    }
    return reading_from_us(started_ ? frame_us_ : start_wall_us_);
}

} // namespace platform
