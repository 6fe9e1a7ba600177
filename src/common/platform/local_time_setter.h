// Setting the machine's clock from a local calendar time (the clock correction). The operation
// sits behind this interface so that tests use a recording stand-in and never set the real clock.
#pragma once

#include <ctime>

#include "common/platform/clock.h"
#include "common/platform/local_time.h"

namespace platform {

class LocalTimeSetter {
  public:
    virtual ~LocalTimeSetter() = default;

    // Sets the clock to the local date and time of t (year, month, day, hour, minute, second,
    // milliseconds). Returns false when the time was not set (for instance without the
    // privilege).
    virtual bool set_local_time(const LocalTime& t) = 0;
};

// The real setter: clock_settime(CLOCK_REALTIME). Fails quietly (returns false) without the
// privilege to set the time.
class SystemLocalTimeSetter final : public LocalTimeSetter {
  public:
    bool set_local_time(const LocalTime& t) override;
};

// The local calendar time t as a time since the epoch (mktime, daylight saving time looked up).
// Returns false when it cannot be represented.
bool local_time_to_timespec(const LocalTime& t, timespec* out);

// Sets the time of day and keeps the date: reads the local date and time from clock, replaces
// hour, minute, second and milliseconds (hundredths * 10) and hands the result to setter.
// Returns the setter's result.
bool set_time_of_day(LocalTimeSetter& setter, Clock& clock, int hour, int minute, int second,
                     int hundredths);

} // namespace platform
