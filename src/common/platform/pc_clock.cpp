/*
 * Derives the time from counter ticks since the last calibration, so between calibrations it does
 * not follow changes of the system time. Both now and check go through now_ms, which calibrates on
 * first use; check then compares the result with the system time.
 */
#include "common/platform/pc_clock.h"

namespace platform {

void PcClock::calibrate() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t first = source_.counter();
    const std::int64_t system_ms = source_.wall_ms();
    (void)source_.counter(); // the second reading closes the step, as the calibration requires
    calibration_.valid = true;
    calibration_.counter = first;
    // now_ms divides by the frequency, so a value of 0 or less is replaced by 1.
    calibration_.frequency = source_.frequency() > 0 ? source_.frequency() : 1;
    calibration_.system_ms = system_ms;
}

std::int64_t PcClock::now_ms() {
    bool valid;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        valid = calibration_.valid;
    }
    // The lock is released before this call because calibrate takes the same mutex, which is not
    // recursive.
    if (!valid) calibrate();
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t ticks = source_.counter() - calibration_.counter;
    // With f = 3000 and 7500 ticks, the whole seconds give 2000 ms and the remaining 1500 ticks
    // give 500 ms.
    const std::int64_t f = calibration_.frequency;
    // Split so that ticks * 1000 cannot overflow on long runs.
    return calibration_.system_ms + (ticks / f) * 1000 + (ticks % f) * 1000 / f;
}

ClockReading PcClock::now() {
    return reading_from_ms(now_ms());
}

bool PcClock::check() {
    const std::int64_t clock_ms = now_ms();
    const std::int64_t system_ms = source_.wall_ms();
    const std::int64_t diff = system_ms - clock_ms;
    // A difference of exactly 100 ms either way is still accepted.
    if (diff > 100 || diff < -100) {
        calibrate();
        return true;
    }
    return false;
}

ClockCalibration PcClock::calibration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calibration_;
}

} // namespace platform
