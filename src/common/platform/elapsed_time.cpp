/*
 * Measures time by subtracting stored seconds-of-day readings, so a clock must pass the same
 * ElapsedState to successive calls.
 */
#include "common/platform/elapsed_time.h"

namespace platform {

ElapsedTime elapsed_step(ElapsedState& state, double seconds_of_day, bool reset) {
    if (reset || !state.started) {
        state.started = true;
        state.start_s = seconds_of_day;
        state.previous_s = seconds_of_day;
    }
    ElapsedTime result;
    result.since_start_s = seconds_of_day - state.start_s;
    // From 86390 to 5 the difference is -86385; adding one day gives 15.
    if (result.since_start_s < 0.0) result.since_start_s += 86400.0;
    result.since_previous_s = seconds_of_day - state.previous_s;
    if (result.since_previous_s < 0.0) result.since_previous_s += 86400.0;
    state.previous_s = seconds_of_day;
    return result;
}

} // namespace platform
