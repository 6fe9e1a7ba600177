// The PC clock: a monotonic counter calibrated against the system time gives the current time in
// milliseconds; a periodic check recalibrates it when the system time has moved away (the clock
// was set, or the counter drifted).
#pragma once

#include <cstdint>
#include <mutex>

#include "common/platform/clock.h"
#include "common/platform/clock_source.h"

namespace platform {

// Calibration record: counter value and frequency at calibration and the system time then.
struct ClockCalibration {
    bool valid = false;
    std::int64_t counter = 0;
    std::int64_t frequency = 1;
    std::int64_t system_ms = 0; // milliseconds since the epoch
};

class PcClock final : public Clock {
  public:
    // The source must outlive the clock.
    explicit PcClock(ClockSource& source) : Clock(false), source_(source) {}

    // Reads the counter, the system time and the counter again as one step (under the lock) and
    // stores the first counter value, the frequency and the system time.
    void calibrate();

    // Calibrates on first use; calibration time + (counter - calibration counter) * 1000 /
    // frequency milliseconds.
    ClockReading now() override;

    // Compares the system time with "now"; when they differ by more than 100 ms, calibrates again
    // and returns true.
    bool check() override;

    ClockCalibration calibration() const;

  private:
    std::int64_t now_ms();

    ClockSource& source_;
    mutable std::mutex mutex_;
    ClockCalibration calibration_;
};

} // namespace platform
