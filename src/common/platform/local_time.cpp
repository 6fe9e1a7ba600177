/*
 * Splits epoch counts into whole seconds and a fraction that is never negative, then expands the
 * seconds into calendar fields while the fraction is carried over unchanged.
 */
#include "common/platform/local_time.h"

#include <ctime>

namespace platform {

namespace {

// Floor division for negative times.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates toward zero, so an inexact quotient of operands with opposite signs is
    // lowered by one: -1 / 1000 gives 0, then -1, which leaves reading_from_ms a fraction of 999
    // ms.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

ClockReading reading_from_ms(std::int64_t epoch_ms) {
    ClockReading r;
    r.seconds = floor_div(epoch_ms, 1000);
    r.milliseconds = static_cast<int>(epoch_ms - r.seconds * 1000);
    r.microseconds = r.milliseconds * 1000;
    return r;
}

ClockReading reading_from_us(std::int64_t epoch_us) {
    ClockReading r;
    r.seconds = floor_div(epoch_us, 1000000);
    r.microseconds = static_cast<int>(epoch_us - r.seconds * 1000000);
    r.milliseconds = r.microseconds / 1000;
    return r;
}

LocalTime to_local_time(const ClockReading& reading, Calendar calendar) {
    std::time_t t = static_cast<std::time_t>(reading.seconds);
    std::tm tm{};
    if (calendar == Calendar::local)
        localtime_r(&t, &tm);
    else
        gmtime_r(&t, &tm);
    LocalTime lt;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    // Rounds half up with no carry into second: 994 ms gives 99, 995 ms gives 100, so the range is
    // 0..100.
    lt.hundredths = (reading.milliseconds + 5) / 10;
    lt.day = tm.tm_mday;
    lt.month = tm.tm_mon + 1;
    lt.year = tm.tm_year + 1900;
    lt.milliseconds = reading.milliseconds;
    lt.microseconds = reading.microseconds;
    lt.epoch_seconds = reading.seconds;
    return lt;
}

} // namespace platform
