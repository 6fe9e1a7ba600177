/*
 * Turns local calendar fields into an epoch time through mktime and sets the system clock with it.
 * A change of the time of day starts from the clock's current date and goes through the setter
 * interface.
 */
#include "common/platform/local_time_setter.h"

namespace platform {

bool local_time_to_timespec(const LocalTime& t, timespec* out) {
    if (out == nullptr || t.milliseconds < 0 || t.milliseconds > 999) return false;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    tm.tm_wday = -1; // mktime sets it on success: tells a failure from 1969-12-31 23:59:59
    const std::time_t seconds = std::mktime(&tm);
    if (tm.tm_wday < 0) return false;
    out->tv_sec = seconds;
    out->tv_nsec = static_cast<long>(t.milliseconds) * 1000000L;
    return true;
}

bool SystemLocalTimeSetter::set_local_time(const LocalTime& t) {
    timespec ts{};
    if (!local_time_to_timespec(t, &ts)) return false;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

bool set_time_of_day(LocalTimeSetter& setter, Clock& clock, int hour, int minute, int second,
                     int hundredths) {
    LocalTime t = clock.local_time();
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    // Hundredths of 0 to 99 pass the range test in local_time_to_timespec; 100 would give 1000 ms,
    // which it refuses.
    t.milliseconds = hundredths * 10;
    t.hundredths = hundredths;
    t.microseconds = t.milliseconds * 1000;
    // epoch_seconds still holds the clock's old value, so a setter has to work from the calendar
    // fields.
    return setter.set_local_time(t);
}

} // namespace platform
