/*
 * Decides at start-up whether the system clock needs a correction for its known drift, and applies
 * it. The time of the last correction is kept as the modification time of a marker file, so it
 * survives between runs. The step either asks the kernel for its synchronisation state or works
 * out the drift since the marker, checks the result against its limits, sets the clock and then
 * moves the marker. That order matters: the marker may move to the corrected time only after the
 * clock has accepted it.
 */
#include "stelor/output/clock_correction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "common/core/message_report.h"
#include "stelor/output/clock_drift.h"

namespace stelor::output {

namespace {

// The marker's modification time in seconds since the epoch; false when it cannot be read.
bool marker_time(const char* path, double& seconds) {
    struct stat st {};
    if (stat(path, &st) != 0) return false;
    seconds = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
    return true;
}

// Creates the marker when it is missing and gives it the modification time `seconds`.
bool set_marker(const char* path, double seconds) {
    // Opened without O_TRUNC, as only the file's time matters and any content is kept.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(std::floor(seconds));
    // Subtracting the floor keeps the nanoseconds non-negative, as futimens requires: 100.25 s
    // becomes 100 s and 250000000 ns.
    times[0].tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    times[1] = times[0];
    const bool ok = futimens(fd, times) == 0;
    // close comes first in the condition so that the descriptor is released even when setting the
    // times failed.
    return close(fd) == 0 && ok;
}

double now_seconds(platform::Clock& clock) {
    platform::ClockReading r = clock.now();
    return static_cast<double>(r.seconds) + r.milliseconds / 1000.0;
}

// Moves the marker to `seconds`, warning when that fails.
void move_marker(const char* path, double seconds, core::MessageSink& log) {
    if (!set_marker(path, seconds)) {
        core::report(log, "WARNING: Could not update the clock correction marker '%s'!\n", path);
    }
}

} // namespace

bool report_clock_sync(platform::ClockSyncQuery& sync, core::MessageSink& log) {
    platform::ClockSyncStatus status;
    if (sync.query(status) && status.synchronised) {
        core::report(log, "ok! (estimated error %.3f s)\n", status.estimated_error_s);
        return true;
    }
    log.message("failed!\n");
    return false;
}

bool start_up_clock_step(const ClockCorrectionSettings& settings, ClockSeams seams,
                         core::MessageSink& log) {
    if (settings.clock_sync) {
        log.message("Synchronizing internal clock ... ");
        if (!report_clock_sync(seams.sync, log)) {
            log.message("WARNING: The system clock is not synchronized; "
                        "is chrony or systemd-timesyncd running?\n");
        }
        // False even when the clock is synchronised, because nothing was set here and the caller's
        // clocks stay valid.
        return false;
    }
    if (settings.drift_s_per_hour == 0.0) return false;
    platform::ClockSyncStatus status;
    // A clock the kernel already steers must not get the drift added on top, as it would be
    // corrected twice.
    if (seams.sync.query(status) && status.synchronised) {
        log.message("Clock drift correction skipped: the system clock is synchronized (NTP)\n");
        return false;
    }
    const double now_s = now_seconds(seams.clock);
    double marker_s = 0.0;
    if (!marker_time(settings.marker_path, marker_s)) {
        if (set_marker(settings.marker_path, now_s)) {
            core::report(log, "Clock drift correction counts from now: '%s' created\n",
                         settings.marker_path);
        } else {
            core::report(log, "WARNING: Could not create the clock correction marker '%s'!\n",
                         settings.marker_path);
        }
        return false;
    }
    log.message("Correcting internal clock ... ok!\n");
    // With a drift of 0.5 s per hour and a marker 10 hours old the correction is 5 s; a negative
    // drift sets the clock back.
    const DriftSinceMarker drift = drift_since_marker(marker_s, now_s, settings.drift_s_per_hour);
    core::report(log, "Time since last correction by Stelor: %.1f hours\n", drift.hours);
    // At 0.5 s per hour the limit of 300 s is reached after 600 hours, and exactly 300 s is still
    // accepted. Negative hours mean that the marker is later than the present clock time, so the
    // elapsed time is meaningless.
    if (drift.hours < 0.0 || std::fabs(drift.correction_s) > largest_drift_correction_s) {
        core::report(log,
                     "WARNING: Clock correction by %.1f s refused (more than %.0f s or the "
                     "marker lies ahead); the drift counts from now!\n",
                     drift.correction_s, largest_drift_correction_s);
        move_marker(settings.marker_path, now_s, log);
        return false;
    }
    const platform::LocalTime local = seams.clock.local_time();
    const CorrectedTime t = corrected_time_of_day(
        local.hour, local.minute, local.second + local.milliseconds / 1000.0, drift.correction_s);
    // The setter changes the time of day but not the date. The marker stays where it is, so the
    // next start works out the correction over the whole time since then.
    if (t.crosses_midnight) {
        core::report(log,
                     "WARNING: Clock correction by %.1f s skipped as it would cross "
                     "midnight!\n",
                     drift.correction_s);
        return false;
    }
    if (!platform::set_time_of_day(seams.setter, seams.clock, t.hour, t.minute, t.second,
                                   t.hundredths)) {
        log.message("WARNING: Could not set the clock (not permitted?); it is not corrected!\n");
        return false;
    }
    // The clock now reads later by the correction, so the marker is given in the new time; the old
    // reading would count the correction itself as elapsed time.
    move_marker(settings.marker_path, now_s + drift.correction_s, log);
    core::report(log, "Internal clock corrected by %.1f s!\n", drift.correction_s);
    return true;
}

} // namespace stelor::output
