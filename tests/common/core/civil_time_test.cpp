// The month lengths against the standard library's calendar over every year the programs accept.
#include "common/core/civil_time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(MonthLength, EveryMonthFrom1901To2099MatchesTheCalendar) {
    using namespace std::chrono;
    for (int y = 1901; y <= 2099; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            const year_month_day_last last{year{y} / month{m} / std::chrono::last};
            ASSERT_EQ(core::month_length(static_cast<int>(m), y),
                      static_cast<int>(static_cast<unsigned>(last.day())))
                << y << "-" << m;
        }
    }
    EXPECT_EQ(core::month_length(2, 2000), 29); // a century divisible by 400
    EXPECT_EQ(core::month_length(0, 2000), 31);
    EXPECT_EQ(core::month_length(13, 2000), 31);
}

} // namespace
