// The two time sources under the PC clock: a monotonic counter with its frequency and the
// system's wall time. The real source reads the operating system; tests drive the clocks with a
// fake one.
#pragma once

#include <cstdint>

namespace platform {

class ClockSource {
  public:
    virtual ~ClockSource() = default;

    // Monotonic counter value in ticks (never goes back, unaffected by setting the time).
    virtual std::int64_t counter() = 0;

    // Ticks per second of counter().
    virtual std::int64_t frequency() = 0;

    // System (wall) time in milliseconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t wall_ms() = 0;
};

// The machine's clocks: CLOCK_MONOTONIC in nanoseconds and CLOCK_REALTIME.
class SystemClockSource final : public ClockSource {
  public:
    std::int64_t counter() override;
    std::int64_t frequency() override;
    std::int64_t wall_ms() override;
};

} // namespace platform
