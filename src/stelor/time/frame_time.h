// The time of every frame and the date of the night: taken from the PC clock, the video tape's
// start time plus the elapsed time, or the time stamp in the picture, corrected by the video clock
// offset, the clock drift, the time zone and daylight saving time. The same step tells the frame
// loop when the end of recognition has been reached.
#pragma once

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "stelor/time/local_clock.h"
#include "stelor/time/observing_date.h"
#include "stelor/time/time_settings.h"
#include "stelor/time/video_clock.h"

namespace stelor::time {

inline constexpr int frame_step_count = 10;

enum class FrameTimeMode {
    normal = 0,   // time of the current frame, texts, date and end flag
    duration = 1, // recompute the planned duration only
    restart = 2,  // initialise again, then as normal
};

struct FrameTime {
    // Current frame time.
    int hour = 0;
    int minute = 0;
    float seconds = 0.0f;
    char time_text[16] = {}; // "hh:mm:ss"
    ObservingDate date;

    // PC local time at the start of the run.
    int start_hour = 0;
    int start_minute = 0;
    double start_seconds = 0.0;

    int start_reference_s = 0;     // time of day (whole seconds) when recognition was initialised
    double planned_duration_h = 0; // from the start reference to the end time
    float drift_correction_s = 0.0f;
    int dst_offset_h = 0; // 0 or -1

    // Seconds between consecutive frame times, newest first.
    float frame_steps_s[frame_step_count] = {};

    bool initialising = true;
    bool first_call = true;
    bool midnight_passed = false;
    // While set (with `WaitForDusk`) every call initialises again; cleared by
    // `end_start_wait`.
    bool waiting_for_start = false;
    bool end_reached = false;

    VideoClock video_clock;
};

// Resets the frame time for a new run: the observing date from `VideoTapeStartDate` and its
// texts, all flags as at program start.
void start_frame_time(FrameTime& ft, const TimeSettings& settings);

// Ends the re-initialising of the waiting for the start time: the next call initialises the run
// once more, later calls do not.
void end_start_wait(FrameTime& ft);

// Formats a time of day as "%02i:%02i:%2.0f" from the whole seconds, a blank before a one-digit
// seconds value replaced by "0". `size` must be at least 9.
void format_time_text(char* text, int size, int hour, int minute, float seconds);

// The frame time step. `frame` is the grabbed frame (read only with time base or date base 2);
// `log` takes the log messages, `status` (may be null) the screen's status lines. Returns false
// when the video clock could not be read; sets `ft.end_reached`.
bool update_frame_time(FrameTime& ft, FrameTimeMode mode, const TimeSettings& settings,
                       LocalClock& clock, const core::GreyView& frame, core::MessageSink& log,
                       core::MessageSink* status);

} // namespace stelor::time
