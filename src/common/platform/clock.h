// The clock that frame times and observing time are read from. Two clocks implement it: the PC
// clock (live sources, the machine's time at millisecond resolution) and the media clock
// (recorded files, the time of the frame being processed). Real-time waits (delays, countdowns,
// waiting for keys) do not use it.
#pragma once

#include "common/platform/continuous_time.h"
#include "common/platform/elapsed_time.h"
#include "common/platform/local_time.h"

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;

    // Current time as whole seconds since the epoch and milliseconds.
    virtual ClockReading now() = 0;

    // The periodic check (once per minute): a clock that follows the system time recalibrates
    // when it has moved away and returns true. The media clock has nothing to check.
    virtual bool check() { return false; }

    // "now" in the clock's calendar (hour, minute, second, hundredths, date): UT unless
    // set_calendar chose the local time.
    LocalTime local_time();

    // The calendar local_time reads in.
    void set_calendar(Calendar calendar) { calendar_ = calendar; }

    // Elapsed-time operation: reads the local time as seconds of the day; with reset, or at the
    // first call, the start and the previous reading become this value. Returns the seconds since
    // the start and since the previous reading (each plus 86400 when negative).
    ElapsedTime elapsed(bool reset);

    // Continuous PC time (hour, minute, seconds) of "now"; see continuous_time_step. The nominal
    // frame rate (25 PAL, 29.97 NTSC) is noted at the first call.
    PcTime continuous_pc_time(double nominal_frame_rate_hz);

    // The frame rate noted at the first continuous_pc_time call (0 before).
    double nominal_frame_rate_hz() const { return continuous_.nominal_frame_rate_hz; }

  protected:
    // fine_fraction: the elapsed-time operation counts the fraction of a second in microseconds
    // instead of hundredths (the media clock, whose frame times are exact).
    explicit Clock(bool fine_fraction) : fine_fraction_(fine_fraction) {}

  private:
    double elapsed_seconds_of_day(const LocalTime& lt) const;
    double local_seconds(const LocalTime& lt) const;

    bool fine_fraction_;
    Calendar calendar_ = Calendar::ut;
    ElapsedState elapsed_;
    ContinuousTimeState continuous_;
};

} // namespace platform
