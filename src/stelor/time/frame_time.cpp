/*
 * Turns one clock reading per call into the frame's time, its date and the end flag. Raw hours,
 * minutes and seconds from the PC clock or the picture are corrected as separate numbers and
 * folded into a valid time of day at one place. The previous frame's time, still in the shared
 * state, then yields the frame step and the midnight crossing. The drift correction worked out at
 * the end of one call is applied in the next. The state has to be started from the settings before
 * the first update.
 */
#include "stelor/time/frame_time.h"

#include "stelor/time/dst_rule.h"

#include <cmath>
#include <cstdio>

namespace stelor::time {

namespace {

int seconds_of_day(const ClockSetting& t) {
    return t.hours * 3600 + t.minutes * 60 + t.seconds;
}

// Folds seconds into 0..60 and minutes into 0..59, and hours into 0..23; returns the day carry.
int normalise(double& hours, double& minutes, double& seconds) {
    // Rounding down makes negative values borrow from the next unit: -5 s gives a carry of -1 and
    // leaves 55 s.
    const double minute_carry = std::floor(seconds / 60.0);
    seconds -= 60.0 * minute_carry;
    minutes += minute_carry;
    if (seconds < 0.0) seconds = 0.0;
    // The caller narrows the seconds to float, where 59.9999999 becomes 60. That case moves on to
    // the next minute here, before the minutes are folded.
    if (static_cast<float>(seconds) >= 60.0f) {
        seconds = 0.0;
        minutes += 1.0;
    }
    const double hour_carry = std::floor(minutes / 60.0);
    minutes -= 60.0 * hour_carry;
    hours += hour_carry;
    const double day_carry = std::floor(hours / 24.0);
    hours -= 24.0 * day_carry;
    return static_cast<int>(day_carry);
}

// Must run while `ft.seconds` still holds the previous frame. Only the seconds are compared, so
// 0.02 after 59.98 gives -59.96 and, with 60 added, 0.04. A step that is zero or longer than one
// second is stored as 0.1.
void store_frame_step(FrameTime& ft, float new_seconds) {
    float step = new_seconds - ft.seconds;
    if (step < 0.0f) step += 60.0f;
    if (step > 60.0f) step -= 60.0f;
    if (!(step > 0.0f && step <= 1.0f)) step = 0.1f;
    for (int i = frame_step_count - 1; i > 0; --i) ft.frame_steps_s[i] = ft.frame_steps_s[i - 1];
    ft.frame_steps_s[0] = step;
}

void report_time_jump(const FrameTime& previous, int hour, int minute, float seconds,
                      core::MessageSink& log, core::MessageSink* status) {
    char before[16];
    char after[16];
    format_time_text(before, sizeof before, previous.hour, previous.minute, previous.seconds);
    format_time_text(after, sizeof after, hour, minute, seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%s WARNING: Time jumps to %s", before, after);
    if (status != nullptr) status->message(text);
    char line[100];
    std::snprintf(line, sizeof line, "%s\n", text);
    log.message(line);
}

// With a start at 20:00 (72000) and an end at 05:00 (18000), the second branch applies. It needs
// `midnight_passed`, because a time just below the start, such as 71999, would otherwise already
// count as past the end.
void update_end_flag(FrameTime& ft, const TimeSettings& settings, int now_s) {
    const int end_s = seconds_of_day(settings.recognition_end_time);
    const int start_s = ft.start_reference_s;
    if (start_s < end_s) {
        ft.end_reached = now_s >= end_s || now_s < start_s;
    } else {
        ft.end_reached = now_s >= end_s && now_s < start_s && ft.midnight_passed;
    }
}

double planned_duration(int end_s, int start_s) {
    double hours = (end_s - start_s) / 3600.0;
    // An end on the next day comes out negative: 20:00 to 05:00 gives -15, hence 9 hours.
    if (hours < 0.0) hours += 24.0;
    return hours;
}

} // namespace

void start_frame_time(FrameTime& ft, const TimeSettings& settings) {
    // This also clears the video clock state, so the next stamp reading takes the digit positions
    // from the settings again.
    ft = FrameTime{};
    ft.date.date = settings.video_tape_start_date;
    build_date_texts(ft.date);
    format_time_text(ft.time_text, sizeof ft.time_text, 0, 0, 0.0f);
    ft.waiting_for_start = settings.wait_for_dusk;
}

void end_start_wait(FrameTime& ft) {
    // `initialising` is still set at this point, as the update does not clear it during the wait.
    // That is what gives the next call its one last initialisation.
    ft.waiting_for_start = false;
}

void format_time_text(char* text, int size, int hour, int minute, float seconds) {
    // Frame times carry the rounding of their float arithmetic, a few microseconds: a frame at
    // 13 s that arrives as 12.99999 s is still in second 13 (half a millisecond of tolerance,
    // far below a frame period).
    float whole = std::floor(seconds + 0.0005f);
    // 59.9996 plus the tolerance would round to 60 and print a second that does not exist.
    if (whole > 59.0f) whole = 59.0f;
    std::snprintf(text, static_cast<std::size_t>(size), "%02i:%02i:%2.0f", hour, minute, whole);
    if (size > 6 && text[6] == ' ') text[6] = '0';
}

bool update_frame_time(FrameTime& ft, FrameTimeMode mode, const TimeSettings& settings,
                       LocalClock& clock, const core::GreyView& frame, core::MessageSink& log,
                       core::MessageSink* status) {
    // Leaves before any clock is read, so the frame time, the steps and the date stay untouched.
    if (mode == FrameTimeMode::duration) {
        ft.planned_duration_h =
            planned_duration(seconds_of_day(settings.recognition_end_time), ft.start_reference_s);
        return true;
    }
    if (mode == FrameTimeMode::restart) ft.initialising = true;
    const bool initialising = ft.initialising;
    bool ok = true;

    if (initialising) {
        const PcLocalTime now = clock.local_time();
        ft.start_hour = now.hour;
        ft.start_minute = now.minute;
        ft.start_seconds = now.second + now.milliseconds / 1000.0;
        if (settings.date_base == DateBase::video_clock) {
            VideoDate read;
            if (read_video_date(ft.video_clock, settings, frame, read)) {
                // Two-digit years 51 to 99 belong to the 1900s, 0 to 50 to the 2000s.
                ft.date.date.year = read.year + (read.year > 50 ? 1900 : 2000);
                ft.date.date.month = read.month;
                ft.date.date.day = read.day;
                build_date_texts(ft.date);
            } else {
                // The earlier date stays in use and the time is still processed, but the call
                // reports failure.
                ok = false;
            }
        }
        const core::CivilDate& d = ft.date.date;
        // Has to follow the date reading, since the offset depends on the date. It then holds
        // until the next initialisation.
        ft.dst_offset_h = settings.dst_correction ? dst_offset_hours(d.day, d.month, d.year) : 0;
    }

    double hours = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    bool time_read = true;
    bool jumped = false;
    if (settings.time_base == TimeBase::video_clock) {
        VideoTime stamp;
        const int pc_hundredths = hundredths_of_day(clock.local_time());
        if (read_video_time(ft.video_clock, settings, frame, pc_hundredths, stamp)) {
            hours = stamp.hours + settings.video_clock_offset.hours;
            minutes = stamp.minutes + settings.video_clock_offset.minutes;
            seconds = stamp.seconds + settings.video_clock_offset.seconds;
            jumped = stamp.jumped;
        } else {
            time_read = false;
        }
    } else {
        const PcTimeOfDay pc = clock.continuous_time();
        hours = pc.hour;
        minutes = pc.minute;
        seconds = pc.seconds;
        if (settings.time_base == TimeBase::video_tape) {
            // Elapsed PC time is added field by field and may leave negative fields for
            // `normalise`. Start 21:50, now 22:05, tape start 20:00 gives 21 h and -45 min, which
            // folds to 20:15.
            hours += settings.video_tape_start_time.hours - ft.start_hour;
            minutes += settings.video_tape_start_time.minutes - ft.start_minute;
            seconds += settings.video_tape_start_time.seconds - ft.start_seconds;
        }
    }

    if (time_read) {
        seconds += ft.drift_correction_s;
        hours += settings.time_zone_correction + ft.dst_offset_h;
        const int day_carry = normalise(hours, minutes, seconds);
        const int new_hour = static_cast<int>(hours);
        const int new_minute = static_cast<int>(minutes);
        const float new_seconds = static_cast<float>(seconds);

        // The step and the jump report both need the old time, so they come before the new one is
        // stored.
        store_frame_step(ft, new_seconds);
        if (settings.time_base == TimeBase::video_clock && jumped) {
            report_time_jump(ft, new_hour, new_minute, new_seconds, log, status);
        }
        const int previous_hour = ft.hour;
        ft.hour = new_hour;
        ft.minute = new_minute;
        ft.seconds = new_seconds;
        format_time_text(ft.time_text, sizeof ft.time_text, ft.hour, ft.minute, ft.seconds);

        // After initialisation the date moves at most once by this path. A midnight during the
        // wait moves the date too, but does not count as the run's midnight.
        if (previous_hour == 23 && ft.hour == 0 && !ft.midnight_passed) {
            step_date(ft.date, 1);
            if (!initialising) ft.midnight_passed = true;
        }
        // The first call has no previous hour to compare, so the carry shows that the corrections
        // crossed midnight: 23:30 with +2 h is 01:30 on the next day.
        if (ft.first_call && settings.date_base != DateBase::video_tape && day_carry != 0) {
            step_date(ft.date, day_carry == 1 ? 1 : -1);
        }
        ft.first_call = false;

        const int now_s = ft.hour * 3600 + ft.minute * 60 + static_cast<int>(ft.seconds);
        if (initialising) {
            ft.start_reference_s = now_s;
            ft.planned_duration_h =
                planned_duration(seconds_of_day(settings.recognition_end_time), now_s);
        }
        double drift = (now_s - ft.start_reference_s) * settings.time_drift_correction / 3600.0;
        // Past midnight the difference is negative: from 20:00 to 01:00 it is -19 h, and the added
        // 24 h make it 5 h.
        if (now_s < ft.start_reference_s) drift += 24.0 * settings.time_drift_correction;
        ft.drift_correction_s = static_cast<float>(drift);
        update_end_flag(ft, settings, now_s);
    } else {
        ok = false;
    }

    if (!ok) {
        ft.end_reached = false;
        // Logged during initialisation only, so unreadable frames later in the run do not repeat
        // the message.
        if (initialising) {
            log.message("ERROR: Could not recognize video clock.\n");
            log.message("       Please, check the VideoClockPosition entries!\n");
        }
    }
    if (!ft.waiting_for_start) ft.initialising = false;
    return ok;
}

} // namespace stelor::time
