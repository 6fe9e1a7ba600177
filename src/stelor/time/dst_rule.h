// Daylight saving time after the European rule: summer time from the last Sunday of March up to
// (not including) the last Sunday of October, for every year from 1996 on.
#pragma once

namespace stelor::time {

inline constexpr int dst_first_year = 1996;

// Day of the week of a Gregorian date, 0 = Sunday .. 6 = Saturday (Sakamoto's method).
int day_of_week(int day, int month, int year);

// Day of month of the last Sunday of a month.
int last_sunday(int month, int year);

// Daylight saving offset in hours for an observing date: -1 in April to September, in March from
// the last Sunday on and in October before the last Sunday; 0 otherwise and for years before 1996.
int dst_offset_hours(int day, int month, int year);

} // namespace stelor::time
