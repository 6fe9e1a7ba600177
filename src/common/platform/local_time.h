// A clock reading and its conversion to the local calendar.
#pragma once

#include <cstdint>

namespace platform {

// A point in time as the clocks give it: whole seconds since 1970-01-01 00:00:00 UTC and the
// fraction of the second, in milliseconds and (for clocks finer than a millisecond, such as the
// media clock) in microseconds.
struct ClockReading {
    std::int64_t seconds = 0;
    int milliseconds = 0; // 0..999
    int microseconds = 0; // 0..999999, the same fraction at microsecond resolution
};

// Local time record: the reading in the local calendar (TZ of the process).
struct LocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0; // milliseconds/10 rounded: 996 ms gives 100
    int day = 1;        // day of month
    int month = 1;      // 1..12
    int year = 1970;
    int milliseconds = 0; // 0..999
    int microseconds = 0; // 0..999999
    std::int64_t epoch_seconds = 0;
};

// Builds a reading from milliseconds since the epoch (also for times before 1970).
ClockReading reading_from_ms(std::int64_t epoch_ms);

// Builds a reading from microseconds since the epoch.
ClockReading reading_from_us(std::int64_t epoch_us);

// What the calendar of a reading is: UT (the system clock as Linux keeps it) or the local time of
// the process's time zone (TZ).
enum class Calendar { ut, local };

// Converts a reading to the calendar: gmtime_r for UT, localtime_r for the local time.
LocalTime to_local_time(const ClockReading& reading, Calendar calendar = Calendar::ut);

} // namespace platform
