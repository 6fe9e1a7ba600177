// The status line's layout and when it is due.
#include "stelor/run/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using stelor::run::StatusClock;
using stelor::run::StatusValues;

TEST(StatusLine, OneFixedLayoutWithAndWithoutTheOptionalValues) {
    StatusValues v;
    v.frames = 15000;
    // The inputs carry more digits than the line shows, so the expected text also pins the
    // rounding: 24.96 prints as 25.0, 1.234 as 1.23 and 5.26 as 5.3.
    v.frames_per_s = 24.96;
    v.repeated = 3;
    v.noise_grey = 1.234f;
    v.threshold = 2.5f;
    v.has_limiting_mag = true;
    v.limiting_mag = 5.26f;
    v.meteors = 7;
    v.free_disk_mb = 123456;
    char text[260];
    stelor::run::format_status_line(text, sizeof text, "22:10:00", v);
    EXPECT_EQ(std::string(text), "22:10:00 Status frames=15000 fps=25.0 repeated=3 noise=1.23 "
                                 "T=2.50 lm=5.3mag meteors=7 disk=123456MB\n");
    // limiting_mag still holds 5.26 here, so the dash shows that the flag alone decides.
    v.has_limiting_mag = false;
    v.free_disk_mb = -1;
    stelor::run::format_status_line(text, sizeof text, "22:10:00", v);
    EXPECT_EQ(std::string(text), "22:10:00 Status frames=15000 fps=25.0 repeated=3 noise=1.23 "
                                 "T=2.50 lm=- meteors=7 disk=?\n");
}

TEST(StatusLine, DueEveryIntervalOfTheNightsTimeAcrossMidnight) {
    struct Step {
        // Seconds of the day, which start again from 0 at midnight: 79200 is 22:00:00.
        double night_s;
        bool due;
    };
    struct Case {
        const char* name;
        int interval_min;
        std::vector<Step> steps;
    };
    // The first step is not due and starts the interval. After a gap of 300 s at one minute, 79500
    // gives a single line and the next comes at 79560. Across midnight, 86100 to 300 counts as
    // 86400 - 86100 + 300 = 600 s, so it is due.
    const Case cases[] = {
        {"off", 0, {{0, false}, {600, false}, {6000, false}}},
        {"every ten minutes",
         10,
         {{79200, false}, {79799, false}, {79800, true}, {79801, false}, {80400, true}}},
        {"a gap gives one line", 1, {{79200, false}, {79500, true}, {79519, false}, {79560, true}}},
        {"across midnight",
         10,
         {{86100, false}, {86399, false}, {100, false}, {300, true}, {899, false}, {900, true}}},
    };
    for (const Case& c : cases) {
        // The clock carries state from step to step, so each case needs a fresh one and its steps
        // must run in order.
        StatusClock clock;
        for (const Step& s : c.steps)
            EXPECT_EQ(stelor::run::status_due(clock, s.night_s, c.interval_min), s.due)
                << c.name << " at " << s.night_s;
    }
}

} // namespace
