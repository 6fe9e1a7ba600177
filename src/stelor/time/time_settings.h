// The settings of the frame time and the video clock, filled from the configuration record. Each
// field carries the name of the configuration key it comes from.
#pragma once

#include "common/core/civil_time.h"

namespace stelor::time {

// A time of day as configured: hours, minutes, seconds.
struct ClockSetting {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

inline constexpr int video_clock_digit_count = 14;

// `TimeBase`: where the frame time comes from.
enum class TimeBase {
    pc_clock = 1,    // the PC clock
    video_clock = 2, // the time stamp burnt into the picture
    video_tape = 3,  // the tape's start time plus the frames since the start
};

// `DateBase`: where the observing date comes from.
enum class DateBase {
    current_date = 1, // the PC's date
    video_clock = 2,  // the date of the time stamp in the picture
    video_tape = 3,   // the tape's start date
};

struct TimeSettings {
    TimeBase time_base = TimeBase::pc_clock;
    DateBase date_base = DateBase::current_date;
    // `VideoClockOffset`: added to the time read from the video clock.
    ClockSetting video_clock_offset;
    // `VideoTapeStartTime`: clock time at the start of the tape (time base 3).
    ClockSetting video_tape_start_time;
    // `TimeDriftCorrection`: drift of the PC clock in seconds per hour.
    float time_drift_correction = 0.0f;
    // `TimeZoneCorrection`: hours added to the time base.
    int time_zone_correction = 0;
    // `DSTCorrection`: the time base includes daylight saving time.
    bool dst_correction = false;
    // `VideoTapeStartDate`: the observing date at the start (today's date with date base 1).
    core::CivilDate video_tape_start_date;
    // `RecognitionEndTime`: end of the night's recognition (may be moved by the schedule).
    ClockSetting recognition_end_time;
    // `WaitForDusk`: the run waits for the start time; every call re-initialises until the
    // recognition starts.
    bool wait_for_dusk = false;
    // `VideoClockXPosition`, `VideoClockYPosition`: top-left corners of the 14 digit patches
    // (YY MM DD hh mm ss f1 f2), in working-size frame coordinates.
    int video_clock_x_position[video_clock_digit_count] = {};
    int video_clock_y_position[video_clock_digit_count] = {};
    // Grab scale derived from `InternalResolution`: 1 "full", 2 "max".
    int grab_scale = 1;
};

} // namespace stelor::time
