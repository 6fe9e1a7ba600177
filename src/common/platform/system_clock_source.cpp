/*
 * Supplies monotonic nanosecond ticks for measuring intervals and, separately, wall-clock
 * milliseconds, which can jump when the system clock is set.
 */
#include "common/platform/clock_source.h"

#include <ctime>

namespace platform {

std::int64_t SystemClockSource::counter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Must match the nanosecond ticks of counter().
std::int64_t SystemClockSource::frequency() {
    return 1000000000;
}

std::int64_t SystemClockSource::wall_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace platform
