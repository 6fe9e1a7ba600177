/*
 * Splits milliseconds into timespec parts and re-enters nanosleep with the remainder a signal
 * left.
 */
#include "common/platform/sleep.h"

#include <cerrno>
#include <ctime>

namespace platform {

void sleep_ms(int ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace platform
