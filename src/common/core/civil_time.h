// The civil calendar date and the civil date and time of day that every part of both programs
// passes around: frame times, time stamps, the schedule's clock, the observing night.
#pragma once

namespace core {

// A calendar date: day of month 1..31, month 1..12, four-digit year.
struct CivilDate {
    int day = 1;
    int month = 1;
    int year = 2000;
};

// A date and a time of day with fractional seconds (0 <= seconds < 60, single precision as the
// frame times carry them).
struct CivilTime {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    float seconds = 0.0f;
};

// - - - - - - - - - - - - - - - - - - -
//  month_length
// - - - - - - - - - - - - - - - - - - -
// Days of a month: 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, February with 29 days in years
// divisible by 4. That leap rule is the Gregorian one from 1901 to 2099, the years every date the
// programs accept lies in. A month outside 1..12 has 31 days.
inline int month_length(int month, int year) {
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    if (month == 2 && year % 4 == 0) return 29;
    return lengths[month - 1];
}

} // namespace core
