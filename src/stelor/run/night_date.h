// The observing night's date.
#pragma once

#include "common/core/civil_time.h"

namespace stelor::run {

// The day before date: month lengths 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, February with
// 29 days when the year is divisible by 4; before the 1st of January the 31st of December of the
// year before.
core::CivilDate previous_day(core::CivilDate date);

// The night's date: the tape start date, or the day before it when the date correction is on and
// the current hour is below 12 (a run started after midnight belongs to the evening before).
core::CivilDate night_date(core::CivilDate tape_start, int current_hour, bool date_correction);

} // namespace stelor::run
