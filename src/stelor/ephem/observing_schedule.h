// The night's observing schedule: when it is dark enough, where the Moon is, the refusals and the
// corrected recognition end and restart times, with the report through the message output.
#pragma once

#include "common/core/civil_time.h"

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/core/message_sink.h"
#include "stelor/config/config_record.h"
#include "stelor/ephem/ephemeris_file.h"
#include "stelor/ephem/night_events.h"
#include "stelor/time/frame_time.h"

namespace stelor::ephem {

// What the schedule tells the detection run.
struct NightPlan {
    // While waiting for dusk: the Sun is still above `MaximumSolarAltitude`; recognition starts
    // at start_hour:start_minute (the dusk clock time).
    bool wait_for_start = false;
    int start_hour = 0;
    int start_minute = 0;
    // "WARNING1" (end time corrected), "WARNING2" (restart time corrected), "WARNING3" (both) or
    // empty.
    char warning[16] = {};
    // The end time now comes from the Sun (dawn).
    bool end_time_from_sun = false;
    // `RecognitionEndTime` and `RecognitionRestartTime` after the corrections.
    config::TimeOfDay end_time;
    config::TimeOfDay restart_time;
    NightEvents events;
};

// Plans the night from the clock time `now`: the observation runs to `RecognitionEndTime`; the
// base date moves to the next day when its middle is after midnight. The field centre is the
// plate's tangent point carried from the reference instant to the middle of the observation.
// With `WaitForDusk` it reports the Sun's altitude and refuses a night that is never dark; when
// it is dark already it clears `WaitForDusk`, else it gives dusk as the start time (the call
// before waiting for the start time). Without
// `WaitForDusk` it reports the Moon (its closest approach to the field in unguided mode, refused
// when closer than `MinimumLunarDistance`), the Sun and the dark period, refuses a night that is
// never dark, moves `RecognitionEndTime` to dawn when the observation would end after it and,
// with `AutoRestart`, `RecognitionRestartTime` to dusk when it lies outside the dark period. The
// ephemeris files are read from ephemeris_directory. Every text goes through sink; returns false
// when recognition must not start.
bool plan_night(const astro::Plate& plate, const astro::MappingState& state,
                const core::CivilTime& now, config::Config& config, const char* ephemeris_directory,
                core::MessageSink& sink, NightPlan& plan);

// The clock time and date of the current frame.
core::CivilTime night_clock(const time::FrameTime& frame_time);

// The clock time and date of the PC clock (before the frame time is read, while waiting for
// dusk).
core::CivilTime night_clock(const time::PcLocalTime& pc_time);

// At the start of recognition: the wait for dusk (if any) is over, so `WaitForDusk` is cleared
// and the full report is given for the current frame's time.
bool plan_recognition_night(const astro::Plate& plate, const astro::MappingState& state,
                            const time::FrameTime& frame_time, config::Config& config,
                            const char* ephemeris_directory, core::MessageSink& sink,
                            NightPlan& plan);

// The screen texts of the corrected times: "WARNING: Set recognition end time to %02i:%02i" and
// "WARNING: Set recognition restart time to %02i:%02i". Empty when the plan corrected nothing of
// the kind.
void end_time_warning_text(const NightPlan& plan, const config::Config& config, char* out,
                           int size);
void restart_time_warning_text(const NightPlan& plan, const config::Config& config, char* out,
                               int size);

// Hour and minute of a day value: frac(v) 24 hours, both rounded down.
void clock_of_day_value(double day_value, int& hour, int& minute);

} // namespace stelor::ephem
