/*
 * Derives calendar, elapsed and continuous time from now(). elapsed() and continuous_pc_time()
 * share elapsed_, so a reset through one also moves the start the other counts from.
 */
#include "common/platform/clock.h"

namespace platform {

LocalTime Clock::local_time() {
    return to_local_time(now(), calendar_);
}

double Clock::elapsed_seconds_of_day(const LocalTime& lt) const {
    const double whole = lt.hour * 3600.0 + lt.minute * 60.0 + lt.second;
    // 00:01:02 with hundredths 25 gives 62.25.
    return whole + (fine_fraction_ ? lt.microseconds / 1e6 : lt.hundredths / 100.0);
}

double Clock::local_seconds(const LocalTime& lt) const {
    return lt.second + (fine_fraction_ ? lt.microseconds / 1e6 : lt.milliseconds / 1000.0);
}

ElapsedTime Clock::elapsed(bool reset) {
    return elapsed_step(elapsed_, elapsed_seconds_of_day(local_time()), reset);
}

PcTime Clock::continuous_pc_time(double nominal_frame_rate_hz) {
    // One reading serves both forms of the time, so they describe the same instant.
    const LocalTime lt = local_time();
    return continuous_time_step(continuous_, elapsed_, lt.hour, lt.minute, local_seconds(lt),
                                elapsed_seconds_of_day(lt), nominal_frame_rate_hz);
}

} // namespace platform
