// The observing night's date.
#pragma once

namespace stelor::run {

struct CalendarDate {
    int day;
    int month; // 1..12
    int year;
};

// The day before date: month lengths 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, February with
// 29 days when the year is divisible by 4; before the 1st of January the 31st of December of the
// year before.
CalendarDate previous_day(CalendarDate date);

// The night's date: the tape start date, or the day before it when the date correction is on and
// the current hour is below 12 (a run started after midnight belongs to the evening before).
CalendarDate night_date(CalendarDate tape_start, int current_hour, bool date_correction);

} // namespace stelor::run
