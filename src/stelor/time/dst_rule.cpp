/*
 * Derives summer time from the calendar date alone, by way of the weekday of a month's last day.
 */
#include "stelor/time/dst_rule.h"

#include "common/core/civil_time.h"

#include "stelor/time/observing_date.h"

namespace stelor::time {

int day_of_week(int day, int month, int year) {
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, so a leap day shifts weekdays from March
    // on.
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

int last_sunday(int month, int year) {
    const int last = core::month_length(month, year);
    return last - day_of_week(last, month, year);
}

int dst_offset_hours(int day, int month, int year) {
    if (year < dst_first_year) return 0;
    if (month >= 4 && month <= 9) return -1;
    if (month == 3 && day >= last_sunday(3, year)) return -1;
    if (month == 10 && day < last_sunday(10, year)) return -1;
    return 0;
}

} // namespace stelor::time
