/*
 * Counts frames and, when status_due says so, gathers the run's current values into one line for
 * the log and possibly the console. Frame counts and the wall time of the last line persist in the
 * run's StatusRun, so the rate covers just the stretch since that line.
 */
#include "stelor/run/status_line_step.h"

#include <sys/statvfs.h>

#include "stelor/run/run.h"

namespace stelor::run {

namespace {

// Free space of the file system holding path, in MB; negative when it cannot be read.
long long free_disk_mb(const char* path) {
    struct statvfs fs;
    if (path == nullptr || path[0] == '\0' || ::statvfs(path, &fs) != 0) return -1;
    // f_bavail counts blocks of f_frsize bytes open to unprivileged users; widening both before
    // the product avoids overflow where the fields are 32 bits.
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize) /
           (1024LL * 1024LL);
}

} // namespace

void status_line_step(Run& r) {
    StatusRun& s = r.status_line;
    const auto now = std::chrono::steady_clock::now();
    // The first frame starts the rate's wall time; otherwise the first rate would be measured from
    // the steady clock's epoch.
    if (s.frames == 0) s.line_wall = now;
    ++s.frames;
    if (r.grabbed.repeated) ++s.repeated;
    const double night_s = r.frame_time.hour * 3600.0 + r.frame_time.minute * 60.0 +
                           static_cast<double>(r.frame_time.seconds);
    if (!status_due(s.clock, night_s, r.config.StatusInterval)) return;
    StatusValues v;
    v.frames = s.frames;
    const double wall_s = std::chrono::duration<double>(now - s.line_wall).count();
    // Wall time, not night time, measures the rate: 1500 frames in 60 s give 25.0.
    v.frames_per_s = wall_s > 0.0 ? static_cast<double>(s.frames - s.frames_at_line) / wall_s : 0.0;
    v.repeated = s.repeated;
    v.noise_grey = r.pipeline.thresholds.noise.current;
    v.threshold = r.pipeline.thresholds.threshold;
    v.has_limiting_mag = r.config.EquatorialCoordinates == 1 && r.stars.last.limit_mag != 0.0f;
    v.limiting_mag = r.stars.last.limit_mag;
    v.meteors = r.meteor_count;
    v.free_disk_mb = free_disk_mb(r.config.BaseDirectory[0] != '\0' ? r.config.BaseDirectory
                                                                    : r.state.start_directory);
    char line[output::MessageOutput::text_capacity];
    format_status_line(line, sizeof line, r.frame_time.time_text, v);
    r.out.print("%s", line);
    // The log reaches the console only with "lpt" (or without a log): the operator sees it there.
    if (!r.out.to_standard_output && r.out.log != nullptr && !r.out.log_failed)
        r.out.console_print("%s", line);
    // Moved on only after a line, so frames between lines accumulate.
    s.frames_at_line = s.frames;
    s.line_wall = now;
}

} // namespace stelor::run
