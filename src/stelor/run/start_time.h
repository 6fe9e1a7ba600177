// The wait for the start of the observation and the restart countdown.
#pragma once

namespace stelor::run {

// Hours from the clock time now (hour, minute, seconds) to the clock time target (hour, minute),
// plus 24 when negative: in [0, 24).
double hours_until(int target_hour, int target_minute, int now_hour, int now_minute,
                   double now_seconds);

// True when recognition starts at once: the start time lies more than 23.5 hours ahead, i.e. it
// passed less than half an hour ago.
bool starts_at_once(double hours_to_start);

// The countdown text "hh:mm:ss" for the remaining hours (rounded down to whole seconds).
void countdown_text(double hours_left, char* out, int size);

} // namespace stelor::run
