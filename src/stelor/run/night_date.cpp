/*
 * Finds the date an observing night counts under, stepping back across month and year starts where
 * needed.
 */
#include "stelor/run/night_date.h"

#include "common/core/civil_time.h"

namespace stelor::run {

core::CivilDate previous_day(core::CivilDate date) {
    if (date.day > 1) {
        --date.day;
        return date;
    }
    if (date.month == 1) return {31, 12, date.year - 1};
    date.month -= 1;
    // Uses the month already lowered above, so 1 March 2024 becomes 29 February.
    date.day = core::month_length(date.month, date.year);
    return date;
}

core::CivilDate night_date(core::CivilDate tape_start, int current_hour, bool date_correction) {
    if (date_correction && current_hour < 12) return previous_day(tape_start);
    return tape_start;
}

} // namespace stelor::run
