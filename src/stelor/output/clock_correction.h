// Keeping the PC clock right: the synchronisation attempt asks the kernel whether the system
// keeps the clock synchronised (NTP); the drift correction moves the clock by a known steady
// drift since the last correction, whose time is the modification time of a marker file
// (`stelor.drift` in the working directory).
#pragma once

#include "common/core/message_sink.h"
#include "common/platform/clock.h"
#include "common/platform/clock_sync_status.h"
#include "common/platform/local_time_setter.h"

namespace stelor::output {

// The marker file's name in the working directory.
inline constexpr const char* drift_marker_name = "stelor.drift";

// Corrections larger than this are refused (seconds).
inline constexpr double largest_drift_correction_s = 300.0;

struct ClockCorrectionSettings {
    bool clock_sync = false;       // ClockSync: the synchronisation attempt instead
    double drift_s_per_hour = 0.0; // TimeDriftCorrection; 0: no correction
    const char* marker_path = "stelor.drift";
};

// The platform's parts: the clock the time is read from, the clock setter and the kernel query.
struct ClockSeams {
    platform::Clock& clock;
    platform::LocalTimeSetter& setter;
    platform::ClockSyncQuery& sync;
};

// Completes a pending "... " progress text with "ok! (estimated error %.3f s)\n" when the kernel
// holds the clock synchronised, else with "failed!\n". Returns whether it is synchronised.
bool report_clock_sync(platform::ClockSyncQuery& sync, core::MessageSink& log);

// The start-up clock step. With clock_sync: "Synchronizing internal clock ... " and the kernel's
// answer. Otherwise, with a drift, the correction since the marker: skipped (with a line) while
// the kernel keeps the clock synchronised; without a marker the marker is made and the drift
// counts from now; a correction above largest_drift_correction_s is refused with a warning and
// the drift counts from now; one that would cross midnight is skipped with a warning; the clock
// is set through the setter, and only when it accepted the time the marker moves to the new time
// and "Internal clock corrected by %.1f s!\n" is logged. Returns true when the clock was set (the
// caller's clocks must then take the new time).
bool start_up_clock_step(const ClockCorrectionSettings& settings, ClockSeams seams,
                         core::MessageSink& log);

} // namespace stelor::output
