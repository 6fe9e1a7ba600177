#include "stelor/run/night_date.h"

namespace stelor::run {

core::CivilDate previous_day(core::CivilDate date) {
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.day > 1) {
        --date.day;
        return date;
    }
    if (date.month == 1) return {31, 12, date.year - 1};
    date.month -= 1;
    date.day = month_days[date.month - 1];
    if (date.month == 2 && date.year % 4 == 0) date.day = 29;
    return date;
}

core::CivilDate night_date(core::CivilDate tape_start, int current_hour, bool date_correction) {
    if (date_correction && current_hour < 12) return previous_day(tape_start);
    return tape_start;
}

} // namespace stelor::run
