// The disk check of the night, through the system's file system.

#include "stelor/run/disk_step.h"

#include "stelor/output/disk_access.h"
#include "stelor/run/run.h"

namespace stelor::run {

namespace {

void check(Run& r, const char* time_text) {
    output::SystemDiskAccess disk;
    const output::DiskSpaceSettings settings{r.config.MinimumFreeDiskMB,
                                             r.config.DeleteOldNights == 1};
    output::check_disk(disk, settings, r.config.BaseDirectory, r.night.text_compact, time_text,
                       r.disk, r.out);
}

int minute_of_day(const Run& r) {
    return r.frame_time.hour * 60 + r.frame_time.minute;
}

} // namespace

void check_disk_before_night(Run& r) {
    check(r, "");
    // No check time is set yet, so the first disk_step starts the interval at its own frame time
    // instead of checking again at once.
    r.disk.last_check_minute = -1;
}

void disk_step(Run& r) {
    const int m = minute_of_day(r);
    if (r.disk.last_check_minute < 0) r.disk.last_check_minute = m;
    // Adding 1440 keeps the difference positive across midnight: from minute 1438 to minute 3 it
    // is 5, not -1435.
    if ((m - r.disk.last_check_minute + 1440) % 1440 < output::disk_check_interval_min) return;
    r.disk.last_check_minute = m;
    check(r, r.frame_time.time_text);
}

// Reads the flag in r.disk, the state handed to output::check_disk, so callers cause no disk
// access.
bool images_to_disk(const Run& r) {
    return r.disk.saving;
}

} // namespace stelor::run
