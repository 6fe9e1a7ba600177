// The elapsed-time operation of the clocks: seconds since a start and since the previous
// reading, both counted on through midnight.
#pragma once

namespace platform {

// State of the elapsed-time operation (owned by a clock).
struct ElapsedState {
    bool started = false;
    double start_s = 0.0;    // seconds of the day at the start
    double previous_s = 0.0; // seconds of the day at the previous reading
};

struct ElapsedTime {
    double since_start_s = 0.0;
    double since_previous_s = 0.0;
};

// Takes a reading of the local time as seconds of the day (0..86400). With reset, or at the
// first reading, the start and the previous reading become this value. Returns the seconds since
// the start and since the previous reading, each plus 86400 when negative (a run past midnight),
// and keeps this reading as the previous one.
ElapsedTime elapsed_step(ElapsedState& state, double seconds_of_day, bool reset);

} // namespace platform
