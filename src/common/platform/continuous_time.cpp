/*
 * Turns local time readings into a running time of day, computed as an anchor plus the elapsed
 * seconds since it. Each call advances both the anchor state and the elapsed state, which must
 * therefore be passed in together from call to call.
 */
#include "common/platform/continuous_time.h"

#include <cmath>

namespace platform {

PcTime continuous_time_step(ContinuousTimeState& state, ElapsedState& elapsed, int hour, int minute,
                            double seconds, double elapsed_seconds_of_day,
                            double nominal_frame_rate_hz) {
    const double local_s = hour * 3600.0 + minute * 60.0 + seconds;
    ElapsedTime step;
    if (!state.started) {
        state.started = true;
        state.anchor_hour = hour;
        state.anchor_minute = minute;
        state.anchor_seconds = seconds;
        state.nominal_frame_rate_hz = nominal_frame_rate_hz;
        step = elapsed_step(elapsed, elapsed_seconds_of_day, true);
    } else {
        step = elapsed_step(elapsed, elapsed_seconds_of_day, false);
        double local_step_s = local_s - state.previous_local_s;
        // Past midnight the difference is negative: from 86399.5 to 0.5 it is -86399, which
        // becomes a step of 1 s.
        if (local_step_s < 0.0) local_step_s += 86400.0;
        // Using the elapsed state elsewhere between two calls shortens its step, so this can also
        // move the anchor without any jump of the clock.
        if (std::fabs(step.since_previous_s - local_step_s) > 1.0) {
            state.anchor_hour = hour;
            state.anchor_minute = minute;
            state.anchor_seconds = seconds;
            step = elapsed_step(elapsed, elapsed_seconds_of_day, true);
        }
    }
    state.previous_local_s = local_s;

    // Seconds counted from the start of the anchor's minute. Anchor 23:59:50 plus 15 s gives t =
    // 65, so one whole minute and 5 s; minute 60 carries into hour 24, and the result is 0:00:05.
    const double t = step.since_start_s + state.anchor_seconds;
    const double whole_minutes = std::floor(t / 60.0);
    PcTime result;
    result.seconds = t - 60.0 * whole_minutes;
    int minutes = state.anchor_minute + static_cast<int>(whole_minutes);
    int carry = minutes / 60;
    result.minute = minutes - 60 * carry;
    result.hour = state.anchor_hour + carry;
    while (result.hour > 23) result.hour -= 24;
    return result;
}

} // namespace platform
