// The clock rules of the minute step of the star monitoring: which minute a step covers and when
// the minute has advanced.
#pragma once

namespace stelor::detect {

struct ClockMinute {
    int hour = 0;
    int minute = 0;
};

// The minute before hour:minute: minute - 1, with 59 of the previous hour below 0 and hour 23
// below hour 0.
ClockMinute previous_minute(int hour, int minute);

// The minute after hour:minute: 60 minutes become the next hour, 24 hours become 0.
ClockMinute next_minute(int hour, int minute);

// True when the clock's minute has advanced past `last`: it differs from it, is not last - 1 (a
// clock set back a little), and is not 59 while the last is 0.
bool minute_advanced(int minute, int last);

// Population index of the sporadic meteors, which scales collection areas to magnitude 6.5.
inline constexpr double sporadic_population_index = 3.0;

} // namespace stelor::detect
