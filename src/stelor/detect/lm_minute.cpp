/*
 * Steps a clock time by one minute across hours and midnight, without a date, and tests whether
 * the minute has moved on.
 */
#include "stelor/detect/lm_minute.h"

namespace stelor::detect {

ClockMinute previous_minute(int hour, int minute) {
    ClockMinute m{hour, minute - 1};
    if (m.minute < 0) {
        m.minute = 59;
        m.hour -= 1;
        if (m.hour < 0) m.hour = 23;
    }
    return m;
}

ClockMinute next_minute(int hour, int minute) {
    ClockMinute m{hour, minute + 1};
    if (m.minute >= 60) {
        m.minute -= 60;
        m.hour += 1;
        if (m.hour >= 24) m.hour = 0;
    }
    return m;
}

bool minute_advanced(int minute, int last) {
    // With last 30, minutes 29 and 30 give false and 31 gives true.
    return minute != last && minute != last - 1 && !(minute == 59 && last == 0);
}

} // namespace stelor::detect
