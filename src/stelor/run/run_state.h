// The run state of the detection program: one instance, owned by the entry, read and written by
// the steps of the start-up, the frame loop and the shut-down.
#pragma once

#include <climits>

namespace stelor::run {

// Suspend-until value while the user has suspended recognition (Ctrl-U until Ctrl-R).
inline constexpr int suspended_by_user = 99999999;

// Start warning bits.
inline constexpr unsigned warning_poor_astrometry = 1u << 0;
inline constexpr unsigned warning_default_video_settings = 1u << 1;

// Recognition threshold, brightness and contrast at the start of recognition (hot keys o/O).
struct StartingValues {
    float recognition_threshold = 0.0f;
    int brightness = 128;
    int contrast = 128;
};

// The values last logged at the end of a suspension.
struct LoggedValues {
    float recognition_threshold = 0.0f;
    int brightness = 128;
    int contrast = 128;
};

struct RunState {
    char start_directory[PATH_MAX + 1] = {}; // working directory at program start, ending in '/'
    int output_port = 0;                     // 0 none, 1 first serial port, 2 second serial port
    bool parallel_port = false;              // "lpt": the log goes to standard output too
    bool restart = false;                    // from AutoRestart; cleared by the user's end or ESC
    unsigned start_warnings = 0;
    int frame_counter = 0; // frames since the start of recognition, first frame 1
    int suspend_until = 0; // suspended while frame_counter <= this; 0 not suspended
    bool end_time_reached = false;
    bool end_time_from_sun = false;
    bool end_request = false;
    bool end_of_input = false; // a recorded video has no more frames
    bool quit_dialog_open = false;
    int last_minute = -1;
    int last_second = -1; // whole second of the last frame-rate count
    int frames_this_second = 0;
    StartingValues starting;
    LoggedValues logged;
    int width = 384;  // internal resolution W
    int height = 288; // internal resolution H
    int scale = 1;    // grab scale S
};

// True while recognition is suspended: the frame counter has not passed the suspend-until frame.
inline bool suspended(const RunState& s) {
    return s.suspend_until != 0 && s.frame_counter <= s.suspend_until;
}

} // namespace stelor::run
