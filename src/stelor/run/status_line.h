// The status line logged every StatusInterval minutes of the night's time, and its timing, on
// plain values. The line has one fixed layout:
//   "hh:mm:ss Status frames=N fps=F repeated=R noise=X T=Y lm=Mmag meteors=K disk=DMB\n"
// frames: taken since the start; fps: frames per second of processing since the last line;
// repeated: frames the video source repeated since the start (a live source that stalled);
// noise: the current noise (grey levels); T: the recognition threshold; lm: the limiting
// magnitude ("lm=-" without sky coordinates or before its first minute); meteors: the night's
// meteors so far; disk: free space of the base directory in MB ("disk=?" when unknown).
#pragma once

#include <cstddef>

namespace stelor::run {

struct StatusValues {
    long frames = 0;
    double frames_per_s = 0.0;
    long repeated = 0;
    float noise_grey = 0.0f;
    float threshold = 0.0f;
    bool has_limiting_mag = false;
    float limiting_mag = 0.0f;
    int meteors = 0;
    long long free_disk_mb = -1; // negative: unknown
};

// Formats the status line (layout above) into text (size bytes) for the time "hh:mm:ss".
void format_status_line(char* text, std::size_t size, const char* time_text, const StatusValues& v);

// When the next line is due, in seconds of the night's time of day.
struct StatusClock {
    bool started = false;
    double next_s = 0.0;
};

// True when a status line is due at night_s (seconds of the time of day, 0..86400) for an
// interval of interval_min minutes (0: never). The first call only starts the clock; a line is
// then due every interval, the next one an interval after the due one. Midnight is crossed
// (night_s falling by more than half a day counts on from 86400).
bool status_due(StatusClock& clock, double night_s, int interval_min);

} // namespace stelor::run
