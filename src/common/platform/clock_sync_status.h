// Whether the system keeps the clock synchronised (NTP through chrony or systemd-timesyncd): the
// kernel's time-keeping state behind a small interface, so that tests answer for the kernel.
#pragma once

namespace platform {

struct ClockSyncStatus {
    bool synchronised = false;    // the kernel holds the clock synchronised
    double estimated_error_s = 0; // the kernel's estimated error of the clock, seconds
};

class ClockSyncQuery {
  public:
    virtual ~ClockSyncQuery() = default;

    // Reads the state; false when it cannot be read.
    virtual bool query(ClockSyncStatus& status) = 0;
};

// The kernel's answer through ntp_adjtime (adjtimex) in read-only mode: synchronised unless the
// clock state is TIME_ERROR or the status carries STA_UNSYNC; the estimated error is `esterror`
// (microseconds). Reading needs no privilege and changes nothing.
class KernelClockSyncQuery final : public ClockSyncQuery {
  public:
    bool query(ClockSyncStatus& status) override;
};

} // namespace platform
