/*
 * Corrects frame times in two independent ways: rounding to a constant frame grid, and shifting a
 * stream whose times fall back.
 */
#include "common/platform/media_time.h"

#include <cmath>

namespace platform {

double snap_to_frame_grid(double raw_s, FramePeriod period) {
    if (period.num <= 0 || period.den <= 0 || !std::isfinite(raw_s)) return raw_s;
    const double step_s = period.seconds();
    const double frames = raw_s / step_s;
    // Keeps the frame number well inside the range of llround.
    if (std::fabs(frames) > 1e12) return raw_s;
    const long long n = std::llround(frames);
    const double grid_s = static_cast<double>(n * period.num) / static_cast<double>(period.den);
    // With a period of 1001/30000 s, raw 0.033 is 0.989 periods, so n is 1; grid time 0.033367 is
    // 0.000367 away, within the limit of 0.00834, and is returned.
    return std::fabs(raw_s - grid_s) <= 0.25 * step_s ? grid_s : raw_s;
}

RisingTimeStep rising_time(RisingTime& state, double raw_s, FramePeriod period) {
    RisingTimeStep step;
    step.time_s = raw_s + state.offset_s;
    // An equal time counts as a jump too. With last_s 10.0, raw 0.0 and a period of 0.04 s, the
    // frame gets 10.04 and the offset becomes 10.04, so a following raw 0.04 gives 10.08.
    if (state.started && !(step.time_s > state.last_s)) {
        step.time_s = state.last_s + period.seconds();
        state.offset_s = step.time_s - raw_s;
        step.jumped_back = true;
    }
    state.started = true;
    state.last_s = step.time_s;
    return step;
}

} // namespace platform
