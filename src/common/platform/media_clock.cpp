/*
 * Anchors media time to the wall clock at the first frame and afterwards moves only when a new
 * frame time is set.
 */
#include "common/platform/media_clock.h"

#include <cmath>

namespace platform {

void MediaClock::set_frame_time(double presentation_s) {
    if (!started_) {
        started_ = true;
        start_wall_us_ = source_.wall_ms() * 1000;
        first_presentation_s_ = presentation_s;
    }
    // Computed from the first frame each time, so rounding errors do not add up over a long
    // recording.
    frame_us_ = start_wall_us_ + std::llround((presentation_s - first_presentation_s_) * 1e6);
}

ClockReading MediaClock::now() {
    if (!started_) return reading_from_ms(source_.wall_ms());
    return reading_from_us(frame_us_);
}

} // namespace platform
