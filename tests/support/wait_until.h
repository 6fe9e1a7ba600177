// Waiting for a state in tests: a condition polled until it holds, bounded only against a hang.
// The bound is generous (tens of seconds) so that a slow or loaded machine never fails a test
// that waits; a test that needs to give up sooner is waiting for a time, not a state.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// The usual bound of a wait for a state, seconds.
inline constexpr double hang_bound_s = 60.0;

// Polls `holds` every poll_ms milliseconds until it returns true (true) or bound_s seconds have
// passed (false, after one last look).
template <typename Condition>
bool wait_until(Condition holds, double bound_s = hang_bound_s, int poll_ms = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound_s);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= end) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
}

} // namespace test_support
