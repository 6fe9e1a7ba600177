// A clock source for tests: the counter and the wall time move only when the test says so.
#pragma once

#include <cstdint>

#include "common/platform/clock_source.h"

namespace platform_test {

class FakeClockSource final : public platform::ClockSource {
  public:
    static constexpr std::int64_t ticks_per_second = 10000000; // 10 MHz, as a counter might run

    explicit FakeClockSource(std::int64_t wall_ms) : wall_ms_(wall_ms) {}

    std::int64_t counter() override { return counter_; }
    std::int64_t frequency() override { return ticks_per_second; }
    std::int64_t wall_ms() override { return wall_ms_; }

    // Real time passes: both the counter and the wall time move on.
    void advance_ms(std::int64_t ms) {
        counter_ += ms * (ticks_per_second / 1000);
        wall_ms_ += ms;
    }
    // Someone sets the system time: only the wall time jumps.
    void set_wall_ms(std::int64_t ms) { wall_ms_ = ms; }
    // The counter runs at its own pace (drift against the wall time).
    void advance_counter_ticks(std::int64_t ticks) { counter_ += ticks; }

  private:
    std::int64_t counter_ = 123456789;
    std::int64_t wall_ms_;
};

} // namespace platform_test
