// Every day of a range of years with the day after it, from the standard library's calendar: the
// independent reference for the programs' own date steps.
#pragma once

#include <chrono>

#include "common/core/civil_time.h"

namespace calendar_test {

inline core::CivilDate civil(const std::chrono::year_month_day& ymd) {
    return {static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year())};
}

// Calls step(day, next_day) for every day from 1 January of first_year to 31 December of
// last_year.
template <typename Step> void for_each_day(int first_year, int last_year, Step step) {
    using namespace std::chrono;
    const sys_days end{year{last_year + 1} / January / 1};
    for (sys_days d{year{first_year} / January / 1}; d < end; d += days{1}) {
        step(civil(year_month_day{d}), civil(year_month_day{d + days{1}}));
    }
}

inline bool same(const core::CivilDate& a, const core::CivilDate& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

} // namespace calendar_test
