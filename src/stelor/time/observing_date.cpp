/*
 * Keeps a calendar date and its text forms in step: each move of the date ends by rebuilding the
 * texts. Code that sets the date directly has to rebuild them itself.
 */
#include "stelor/time/observing_date.h"

#include "common/core/civil_time.h"

#include <cstdio>

namespace stelor::time {

namespace {
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}


void build_date_texts(ObservingDate& d) {
    const core::CivilDate& c = d.date;
    // A month outside 1..12 falls back to "Jan", which keeps the index inside the table.
    const int month_index = (c.month >= 1 && c.month <= 12) ? c.month - 1 : 0;
    std::snprintf(d.text_slashed, sizeof d.text_slashed, "%04i/%02i/%02i", c.year, c.month, c.day);
    std::snprintf(d.text_dotted, sizeof d.text_dotted, "%02i.%02i.%04i", c.day, c.month, c.year);
    std::snprintf(d.text_month_name, sizeof d.text_month_name, "%04i-%s-%02i", c.year,
                  month_names[month_index], c.day);
    std::snprintf(d.text_compact, sizeof d.text_compact, "%04i%02i%02i", c.year, c.month, c.day);
}

void step_date(ObservingDate& d, int days) {
    core::CivilDate& c = d.date;
    if (days > 0) {
        ++c.day;
        if (c.day > core::month_length(c.month, c.year)) {
            c.day = 1;
            if (++c.month > 12) {
                c.month = 1;
                ++c.year;
            }
        }
    } else if (days < 0) {
        --c.day;
        if (c.day < 1) {
            if (--c.month < 1) {
                c.month = 12;
                --c.year;
            }
            // The length is taken after month and year have moved, so 1 March 2024 steps back to
            // 29 February.
            c.day = core::month_length(c.month, c.year);
        }
    }
    build_date_texts(d);
}

ObservingDate date_of_time_of_day(const ObservingDate& today, int now_s, int began_s) {
    ObservingDate d = today;
    // Began at 86399, now 1: the difference of 86398 exceeds 43200, so the copy moves back a day.
    if (began_s - now_s > 12 * 3600) step_date(d, -1);
    return d;
}

} // namespace stelor::time
