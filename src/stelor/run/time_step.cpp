/*
 * Keeps the run's frame time, and what is derived from it, in step with the newest ring frame.
 * Settings are filled from the configuration first, then the frame time is started, then read;
 * later steps go through the same read_time with a different mode. Each reading also refreshes the
 * end-time flag and the instant used for the sky mapping, even when it fails.
 */
#include "stelor/run/time_step.h"

#include "stelor/run/night_date.h"
#include "stelor/run/run.h"

namespace stelor::run {

namespace {

time::ClockSetting clock_setting(const config::TimeOfDay& t) {
    // Parts left unset count as 0, so a time given by its hours alone means the full hour.
    return {t.hours == config::not_set ? 0 : t.hours, t.minutes == config::not_set ? 0 : t.minutes,
            t.seconds == config::not_set ? 0 : t.seconds};
}

// The frame the time is read from: the newest grabbed frame.
core::GreyView newest_frame(const Run& r) {
    // The last argument is the row stride: ring rows follow each other without padding.
    return core::GreyView{r.ring.newest(), r.ring.width(), r.ring.height(), r.ring.width()};
}

bool read_time(Run& r, time::FrameTimeMode mode) {
    const bool read = time::update_frame_time(r.frame_time, mode, r.time_settings, r.frame_clock,
                                              newest_frame(r), r.out, nullptr);
    // A time stamp that could not be read keeps the offset of the last one that could.
    if (read && mode != time::FrameTimeMode::duration) {
        // The PC time is taken right after the reading, so the offset compares two nearly
        // simultaneous times. The duration mode leaves the offset alone.
        const platform::LocalTime pc = r.pc_clock.local_time();
        r.frame_minus_pc_h =
            frame_minus_pc_hours(r.frame_time.hour, r.frame_time.minute, r.frame_time.seconds,
                                 pc.hour, pc.minute, pc.second + pc.milliseconds / 1000.0);
    }
    r.state.end_time_reached = r.frame_time.end_reached;
    // The sky mapping follows the frame's date and time.
    const core::CivilDate& d = r.frame_time.date.date;
    r.frame_instant = {
        d.year, d.month, d.day, r.frame_time.hour, r.frame_time.minute, r.frame_time.seconds};
    return read;
}

} // namespace

time::PcLocalTime FrameClock::local_time() {
    platform::LocalTime t = clock_->local_time();
    time::PcLocalTime out;
    out.hour = t.hour;
    out.minute = t.minute;
    out.second = t.second;
    out.hundredths = t.hundredths;
    out.milliseconds = t.milliseconds;
    out.day = t.day;
    out.month = t.month;
    out.year = t.year;
    return out;
}

time::PcTimeOfDay FrameClock::continuous_time() {
    // The clock is asked for a continuous time at the rate held in rate_hz_; its seconds are
    // narrowed to float.
    platform::PcTime t = clock_->continuous_pc_time(rate_hz_);
    return {t.hour, t.minute, static_cast<float>(t.seconds)};
}

void fill_time_settings(const config::Config& c, time::TimeSettings& s) {
    s.time_base = static_cast<time::TimeBase>(c.TimeBase);
    s.date_base = static_cast<time::DateBase>(c.DateBase);
    s.video_clock_offset = clock_setting(c.VideoClockOffset);
    s.video_tape_start_time = clock_setting(c.VideoTapeStartTime);
    s.time_drift_correction = c.TimeDriftCorrection;
    s.time_zone_correction = c.TimeZoneCorrection;
    // Only the value 1 switches this on; any other number counts as off, as with WaitForDusk
    // below.
    s.dst_correction = c.DSTCorrection == 1;
    s.video_tape_start_date = {c.VideoTapeStartDate.day, c.VideoTapeStartDate.month,
                               c.VideoTapeStartDate.year};
    s.recognition_end_time = clock_setting(c.RecognitionEndTime);
    s.wait_for_dusk = c.WaitForDusk == 1;
    for (int i = 0; i < time::video_clock_digit_count; ++i) {
        s.video_clock_x_position[i] = c.VideoClockPosition[i].x;
        s.video_clock_y_position[i] = c.VideoClockPosition[i].y;
    }
    s.grab_scale = c.grab_scale;
}

double frame_minus_pc_hours(int f_hour, int f_minute, double f_seconds, int p_hour, int p_minute,
                            double p_seconds) {
    // Dates play no part, so a difference across midnight is wrapped: frame 00:10 against PC 23:50
    // gives -23.67, then +0.33 hours. Exactly 12 becomes -12.
    double d = (f_hour - p_hour) + (f_minute - p_minute) / 60.0 + (f_seconds - p_seconds) / 3600.0;
    while (d >= 12.0) d -= 24.0;
    while (d < -12.0) d += 24.0;
    return d;
}

void read_waiting_time(Run& r) {
    fill_time_settings(r.config, r.time_settings);
    // Must follow the filling of the settings, which it takes as input.
    time::start_frame_time(r.frame_time, r.time_settings);
    read_time(r, time::FrameTimeMode::normal);
}

void start_frame_time(Run& r) {
    fill_time_settings(r.config, r.time_settings);
    time::start_frame_time(r.frame_time, r.time_settings);
    // A time stamp that cannot be read leaves the time at 00:00:00 until a frame's stamp is read;
    // the night is then dated by the hour of the PC clock, not by that midnight.
    const bool read = read_time(r, time::FrameTimeMode::normal);
    const int hour = read ? r.frame_time.hour : r.pc_clock.local_time().hour;
    // Only r.night gets the shifted date; r.frame_time keeps its own, which the sky mapping needs.
    r.night.date = night_date(r.frame_time.date.date, hour, r.config.DateCorrection == 1);
    time::build_date_texts(r.night);
}

void refresh_end_time(Run& r) {
    // Only the end time is taken over from the configuration; the other settings stay as filled at
    // the start.
    r.time_settings.recognition_end_time = clock_setting(r.config.RecognitionEndTime);
    read_time(r, time::FrameTimeMode::duration);
}

void frame_time_step(Run& r) {
    read_time(r, time::FrameTimeMode::normal);
}

void restart_frame_time(Run& r) {
    // Uses the settings as they stand, and a successful reading renews the offset to the PC clock.
    read_time(r, time::FrameTimeMode::restart);
}

} // namespace stelor::run
