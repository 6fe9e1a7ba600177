// The continuous PC time: the local time of day as hour, minute and seconds, counted from an
// anchor with the elapsed-time operation so that it runs on smoothly (also through midnight).
#pragma once

#include "common/platform/elapsed_time.h"

namespace platform {

struct PcTime {
    int hour = 0;
    int minute = 0;
    double seconds = 0.0; // 0 <= seconds < 60
};

// State of the continuous PC time (owned by a clock).
struct ContinuousTimeState {
    bool started = false;
    int anchor_hour = 0;
    int anchor_minute = 0;
    double anchor_seconds = 0.0;
    double previous_local_s = 0.0; // local time of the previous call, seconds of the day
    double nominal_frame_rate_hz = 0.0;
};

// One call of the continuous PC time for a local time reading. `hour`, `minute`, `seconds` are
// the local time with its fraction (s = second + milliseconds/1000); `elapsed_seconds_of_day` is
// the same reading as the elapsed-time operation takes it (seconds + hundredths/100). At the
// first call the reading becomes the anchor, the elapsed operation is reset and the nominal frame
// rate is noted. Later, when the elapsed operation's step since its previous reading and the local
// time's step since the previous call (plus 86400 when negative) differ by more than one second,
// the anchor moves to this reading and the elapsed operation is reset. Result: anchor plus the
// elapsed time since the anchor, as hour (0..23), minute and seconds.
PcTime continuous_time_step(ContinuousTimeState& state, ElapsedState& elapsed, int hour, int minute,
                            double seconds, double elapsed_seconds_of_day,
                            double nominal_frame_rate_hz);

} // namespace platform
