// The observing date of the night and its four texts.
#pragma once

#include "stelor/time/time_settings.h"

namespace stelor::time {

struct ObservingDate {
    core::CivilDate date;
    char text_slashed[16] = {};    // "%04i/%02i/%02i" year/month/day
    char text_dotted[16] = {};     // "%02i.%02i.%04i" day.month.year
    char text_month_name[16] = {}; // "%04i-%s-%02i" year-monthname-day ("Jan".."Dec")
    char text_compact[16] = {};    // "%04i%02i%02i" yearmonthday
};

// Rebuilds the four date texts from the date.
void build_date_texts(ObservingDate& d);

// Moves the date by one day forward (days > 0) or back (days < 0), rolling over months and years,
// and rebuilds the texts.
void step_date(ObservingDate& d, int days);

// The date of something that began at the time of day `began_s` (seconds after 0 h), seen at
// the time of day `now_s` of the date `today`: the day before when it began more than twelve
// hours later in the day than now, that is before a midnight that has passed since (a meteor at
// 23:59:59 recorded at 00:00:01); otherwise `today`.
ObservingDate date_of_time_of_day(const ObservingDate& today, int now_s, int began_s);

} // namespace stelor::time
