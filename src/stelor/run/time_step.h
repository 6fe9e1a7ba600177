// The frame time of the run: settings from the configuration, the first reading at start-up with
// the night's date, the reading of every frame.
#pragma once

#include "stelor/config/config_record.h"
#include "stelor/time/time_settings.h"

namespace stelor::run {

struct Run;

// Fills the frame time's settings from the configuration record.
void fill_time_settings(const config::Config& config, time::TimeSettings& settings);

// The first reading of the time (start-up step 16) and the night's date (step 17) in r.night:
// the frame's calendar date, one day back when DateCorrection is on and the current hour is below
// 12. The frame time keeps the calendar date.
void start_frame_time(Run& r);

// The frame time while waiting for the start time (start-up step 15): initialised and read as
// recognition will read it (TimeBase, DateBase, time zone, daylight saving time, drift), the date
// the calendar date of that time.
void read_waiting_time(Run& r);

// The hours a frame time f (hour, minute, seconds) lies ahead of the PC time p, brought into
// [-12, 12).
double frame_minus_pc_hours(int f_hour, int f_minute, double f_seconds, int p_hour, int p_minute,
                            double p_seconds);

// The time of the current frame; sets the run's end-time flag.
void frame_time_step(Run& r);

// Takes a corrected RecognitionEndTime into the frame time and recomputes the planned duration.
void refresh_end_time(Run& r);

// Initialises the frame time again (the tape start of TimeBase 3) and reads the time.
void restart_frame_time(Run& r);

} // namespace stelor::run
