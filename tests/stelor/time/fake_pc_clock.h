// A PC clock for tests: the time is set by the test as seconds since midnight of a start date
// (values from 86400 on are the following days).
#pragma once

#include "stelor/time/local_clock.h"
#include "stelor/time/observing_date.h"

#include <cmath>

namespace stelor::time::testing {

class FakePcClock : public LocalClock {
  public:
    double now_s = 0.0;
    core::CivilDate start_date{15, 7, 2010};

    PcLocalTime local_time() override {
        const long long total_ms = std::llround(now_s * 1000.0);
        const long long day_ms = 86400000LL;
        const long long days =
            total_ms >= 0 ? total_ms / day_ms : -((-total_ms + day_ms - 1) / day_ms);
        const long long ms_of_day = total_ms - days * day_ms;
        PcLocalTime t;
        t.hour = static_cast<int>(ms_of_day / 3600000);
        t.minute = static_cast<int>(ms_of_day / 60000 % 60);
        t.second = static_cast<int>(ms_of_day / 1000 % 60);
        t.milliseconds = static_cast<int>(ms_of_day % 1000);
        t.hundredths = (t.milliseconds + 5) / 10;
        ObservingDate d;
        d.date = start_date;
        for (long long i = 0; i < days; ++i) step_date(d, 1);
        for (long long i = 0; i > days; --i) step_date(d, -1);
        t.day = d.date.day;
        t.month = d.date.month;
        t.year = d.date.year;
        return t;
    }

    PcTimeOfDay continuous_time() override {
        double s = std::fmod(now_s, 86400.0);
        if (s < 0.0) s += 86400.0;
        PcTimeOfDay t;
        t.hour = static_cast<int>(s / 3600.0);
        t.minute = static_cast<int>((s - t.hour * 3600.0) / 60.0);
        t.seconds = static_cast<float>(s - t.hour * 3600.0 - t.minute * 60.0);
        return t;
    }
};

// Seconds of the day of a clock time.
constexpr double at(int h, int m, double s) {
    return h * 3600.0 + m * 60.0 + s;
}

} // namespace stelor::time::testing
