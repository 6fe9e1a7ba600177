// Daylight saving rule and the observing date's day steps.
#include "stelor/time/dst_rule.h"
#include "stelor/time/observing_date.h"

#include "common/core/calendar_days.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace stelor::time {
namespace {

// Checks the daylight saving functions and the date stepping against fixed tables and a calendar
// worked out apart from them. last_sunday is compared with known days and with std::chrono, and
// dst_offset_hours is then probed on both sides of those Sundays. The ObservingDate tests fill in
// the numeric date, let step_date or date_of_time_of_day move it, and compare the resulting texts
// or numbers.
TEST(DstRule, KnownLastSundays) {
    struct Case {
        int year, march, october;
    };
    const Case cases[] = {{1996, 31, 27}, {2010, 28, 31}, {2012, 25, 28}, {2013, 31, 27},
                          {2015, 29, 25}, {2024, 31, 27}, {2026, 29, 25}, {2027, 28, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(last_sunday(3, c.year), c.march) << c.year;
        EXPECT_EQ(last_sunday(10, c.year), c.october) << c.year;
    }
}

TEST(DstRule, EveryYearFrom1996To2099MatchesTheCalendar) {
    using namespace std::chrono;
    for (int y = 1996; y <= 2099; ++y) {
        const year_month_day march{year{y} / March / Sunday[last]};
        const year_month_day october{year{y} / October / Sunday[last]};
        // The chrono day converts explicitly to unsigned; the second cast makes it an int, so that
        // march_day - 1 below is signed arithmetic.
        const int march_day = static_cast<int>(static_cast<unsigned>(march.day()));
        const int october_day = static_cast<int>(static_cast<unsigned>(october.day()));
        // The offsets below are built on these days, so a wrong Sunday ends the test here.
        ASSERT_EQ(last_sunday(3, y), march_day) << y;
        ASSERT_EQ(last_sunday(10, y), october_day) << y;
        // The rule works in whole days and the Sunday itself belongs to the new side: in 2026 the
        // offset is 0 on 28 March and -1 on 29 March, -1 on 24 October and 0 on 25 October.
        EXPECT_EQ(dst_offset_hours(march_day - 1, 3, y), 0) << y;
        EXPECT_EQ(dst_offset_hours(march_day, 3, y), -1) << y;
        EXPECT_EQ(dst_offset_hours(october_day - 1, 10, y), -1) << y;
        EXPECT_EQ(dst_offset_hours(october_day, 10, y), 0) << y;
        // The first and last days of the neighbouring months show that the comparison with the
        // last Sunday is confined to March and October.
        EXPECT_EQ(dst_offset_hours(1, 4, y), -1) << y;
        EXPECT_EQ(dst_offset_hours(30, 9, y), -1) << y;
        EXPECT_EQ(dst_offset_hours(28, 2, y), 0) << y;
        EXPECT_EQ(dst_offset_hours(1, 11, y), 0) << y;
        EXPECT_EQ(dst_offset_hours(15, 1, y), 0) << y;
        EXPECT_EQ(dst_offset_hours(24, 12, y), 0) << y;
    }
}

TEST(DstRule, Summer2026AndYearsBeforeTheRule) {
    EXPECT_EQ(dst_offset_hours(28, 3, 2026), 0);
    EXPECT_EQ(dst_offset_hours(29, 3, 2026), -1);
    EXPECT_EQ(dst_offset_hours(24, 10, 2026), -1);
    EXPECT_EQ(dst_offset_hours(25, 10, 2026), 0);
    // The same July day gives 0 in 1995 and -1 in 1996, the first year of the rule.
    EXPECT_EQ(dst_offset_hours(15, 7, 1995), 0);
    EXPECT_EQ(dst_offset_hours(15, 7, 1996), -1);
}

// Joins the four texts so that one comparison covers them; the leading std::string makes each + a
// concatenation and not an addition of pointers.
std::string texts(const ObservingDate& d) {
    return std::string(d.text_slashed) + " " + d.text_dotted + " " + d.text_month_name + " " +
           d.text_compact;
}

TEST(ObservingDate, StepsOverMonthAndYearEnds) {
    struct Case {
        core::CivilDate from;
        int days;
        const char* expected;
    };
    // 2012 is a leap year and 2013 is not, so 28 February plus one day gives 29 February in one
    // and 1 March in the other.
    const Case cases[] = {
        {{31, 12, 2026}, 1, "2027/01/01 01.01.2027 2027-Jan-01 20270101"},
        {{1, 1, 2027}, -1, "2026/12/31 31.12.2026 2026-Dec-31 20261231"},
        {{28, 2, 2012}, 1, "2012/02/29 29.02.2012 2012-Feb-29 20120229"},
        {{28, 2, 2013}, 1, "2013/03/01 01.03.2013 2013-Mar-01 20130301"},
        {{1, 3, 2012}, -1, "2012/02/29 29.02.2012 2012-Feb-29 20120229"},
        {{1, 5, 2026}, -1, "2026/04/30 30.04.2026 2026-Apr-30 20260430"},
        {{30, 4, 2026}, 1, "2026/05/01 01.05.2026 2026-May-01 20260501"},
    };
    for (const Case& c : cases) {
        ObservingDate d;
        // The texts are not built here, so the comparison also proves that step_date writes them.
        d.date = c.from;
        step_date(d, c.days);
        EXPECT_EQ(texts(d), c.expected);
    }
}

TEST(ObservingDate, EveryDayFrom1999To2001StepsLikeTheCalendar) {
    // The range holds 29 February 2000, a leap day in a century year. A failed ASSERT returns from
    // the lambda, not from the test.
    calendar_test::for_each_day(1999, 2001, [](core::CivilDate day, core::CivilDate next) {
        ObservingDate d;
        d.date = day;
        step_date(d, 1);
        ASSERT_TRUE(calendar_test::same(d.date, next))
            << day.day << "." << day.month << "." << day.year << " + 1";
        // The step back starts from the object just moved forward, so both directions must cancel
        // out.
        step_date(d, -1);
        ASSERT_TRUE(calendar_test::same(d.date, day))
            << next.day << "." << next.month << "." << next.year << " - 1";
    });
}

// Something recorded just after midnight that began before it keeps the day it began on.
TEST(ObservingDate, ATimeBeforeAPassedMidnightBelongsToTheDayBefore) {
    struct Case {
        int day, month, year, now_s, began_s;
        const char* text;
    };
    // A start later in the day than now means that midnight lies between them: 86399 is above 1,
    // so 13.08 becomes 12.08, while 3500 is below 3600 and the date stays.
    const Case cases[] = {
        {13, 8, 2020, 1, 86399, "12.08.2020"},     // 23:59:59 seen at 00:00:01
        {1, 1, 2021, 30, 86390, "31.12.2020"},     // over the year's end
        {1, 3, 2020, 100, 86000, "29.02.2020"},    // a leap day
        {13, 8, 2020, 3600, 3500, "13.08.2020"},   // earlier the same day
        {12, 8, 2020, 86399, 86390, "12.08.2020"}, // late evening, same day
        {12, 8, 2020, 79200, 10, "12.08.2020"},    // a time after now: not before a midnight
    };
    for (const Case& c : cases) {
        ObservingDate today;
        today.date.day = c.day;
        today.date.month = c.month;
        today.date.year = c.year;
        // Setting the numbers by hand leaves the texts untouched, so they are built before the
        // call.
        build_date_texts(today);
        EXPECT_STREQ(date_of_time_of_day(today, c.now_s, c.began_s).text_dotted, c.text)
            << c.now_s << " " << c.began_s;
    }
}

} // namespace
} // namespace stelor::time
