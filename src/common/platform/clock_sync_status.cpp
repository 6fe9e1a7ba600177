/*
 * Asks the kernel for its time-keeping state and converts the error estimate from microseconds to
 * seconds, so 2500 becomes 0.0025. When the call fails, status keeps its former contents.
 */
#include "common/platform/clock_sync_status.h"

#include <sys/timex.h>

namespace platform {

bool KernelClockSyncQuery::query(ClockSyncStatus& status) {
    timex tx{};
    tx.modes = 0; // read only
    const int state = ntp_adjtime(&tx);
    if (state < 0) return false;
    status.synchronised = state != TIME_ERROR && (tx.status & STA_UNSYNC) == 0;
    status.estimated_error_s = static_cast<double>(tx.esterror) * 1e-6;
    return true;
}

} // namespace platform
