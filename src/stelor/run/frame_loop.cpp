// One pass of the frame loop per video frame, one named step per line.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "common/platform/key_codes.h"
#include "common/platform/sleep.h"
#include "common/platform/stop_request.h"
#include "stelor/detect/raw_window_band.h"
#include "stelor/meteor/image_output_config.h"
#include "stelor/output/background_image.h"
#include "stelor/output/clock_correction.h"
#include "stelor/output/log_file.h"
#include "stelor/output/serial_ping.h"
#include "stelor/run/disk_step.h"
#include "stelor/run/loop_keys.h"
#include "stelor/run/minute_step.h"
#include "stelor/run/run.h"
#include "stelor/run/screen_steps.h"
#include "stelor/run/status_line_step.h"
#include "stelor/run/take_frame.h"
#include "stelor/run/time_step.h"
#include "stelor/run/video_signal.h"
#include "stelor/run/web_step.h"

namespace stelor::run {

namespace {

// Step 1: the next frame into the ring.
void take_frame_step(Run& r) {
    take_frame(r);
    ++r.state.frame_counter;
}

// Step 2: the video signal test (video_signal.h: the source's own state, or an analogue
// grabber's frame change test), then the frame's time unless it is still with a video clock.
void frame_change_and_time_step(Run& r) {
    r.frame_changed = frame_has_signal(r.signal_watch, r.grabbed);
    if (r.frame_changed || r.time_settings.time_base != time::TimeBase::video_clock) {
        frame_time_step(r);
        detect::store_frame_seconds(r.pipeline.frame_times, r.state.frame_counter,
                                    r.frame_time.seconds);
    }
}

// Step 3: a new minute re-synchronises the high-resolution clock with the system time.
void clock_resync_step(Run& r) {
    int minute = r.frame_time.minute;
    int last = r.state.last_minute;
    r.state.last_minute = minute;
    if (last < 0 || minute == last || minute == last - 1 || (last == 0 && minute == 59)) return;
    if (r.clock == &r.pc_clock) r.pc_clock.check();
}

// Step 4: the frame-rate ping once per second.
void frame_rate_ping_step(Run& r) {
    ++r.state.frames_this_second;
    int second = static_cast<int>(r.frame_time.seconds);
    if (second == r.state.last_second) return;
    if (r.state.last_second >= 0 && r.config.SendSerialPing == 1 &&
        output::ping_wanted(r.config.ping_mask, 'A') && r.ping_port.is_open()) {
        char text[32];
        if (output::format_ping_fps(text, sizeof text, r.state.frames_this_second) > 0) {
            output::send_ping(r.ping_port, text);
        }
    }
    if (r.state.last_second >= 0) r.frame_rate = r.state.frames_this_second;
    r.state.last_second = second;
    r.state.frames_this_second = 0;
}

// Logs "%s <what> %i" style value changes at the end of a suspension.
void log_status(Run& r, const char* text) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %s", r.frame_time.time_text, text);
    log_and_show(r, line);
}

// Step 7: the end of a suspension.
void suspension_end_step(Run& r) {
    RunState& s = r.state;
    if (s.suspend_until == 0 || s.frame_counter <= s.suspend_until || s.quit_dialog_open) return;
    beep(r);
    if (r.pipeline.initialising) {
        log_status(r, "Restart initialization");
    } else {
        char text[96];
        if (r.video.brightness() != s.logged.brightness) {
            std::snprintf(text, sizeof text, "Set video brightness to %i", r.video.brightness());
            log_status(r, text);
            s.logged.brightness = r.video.brightness();
        }
        if (r.video.contrast() != s.logged.contrast) {
            std::snprintf(text, sizeof text, "Set video contrast to %i", r.video.contrast());
            log_status(r, text);
            s.logged.contrast = r.video.contrast();
        }
        if (r.config.RecognitionThreshold != s.logged.recognition_threshold) {
            std::snprintf(text, sizeof text, "Set recognition threshold to %.2f",
                          static_cast<double>(r.config.RecognitionThreshold));
            log_status(r, text);
            s.logged.recognition_threshold = r.config.RecognitionThreshold;
        }
        log_status(r, "Restart recognition");
        if (r.config.Beep == 1) platform::sleep_ms(10);
    }
    s.suspend_until = 0;
    r.screen_run.no_recognition = r.pipeline.initialising;
    redraw_help(r);
}

// Step 8: no video signal. Grabs until a frame carries a signal again, the end time comes, the
// input ends or the user asks to end.
void no_video_signal_step(Run& r) {
    if (r.frame_changed) return;
    RunState& s = r.state;
    // A picture frozen for a minute has taught the noise map no noise at all.
    const bool frozen = r.signal_watch.identical_frames >= r.signal_watch.frozen_after_frames;
    s.quit_dialog_open = false;
    set_screen_saver(r, false);
    const bool warned = !suspended(s);
    if (warned) {
        beep(r);
        log_status(r, "WARNING: No video signal present!");
    }
    bool signal_back = false;
    r.web.no_video_signal = true;
    for (;;) {
        if (s.end_time_reached || s.end_of_input || s.end_request) break;
        if (platform::stop_requested()) {
            s.end_request = true;
            break;
        }
        // ESC asks, as everywhere in the night; y ends it.
        if (r.keys.has_key() && quit_dialog_key(r, r.keys.pop(0)) && s.end_request) break;
        screen_step(r);
        take_frame(r);
        if (s.end_of_input) break;
        if (frame_has_signal(r.signal_watch, r.grabbed)) {
            signal_back = true;
            break;
        }
        if (r.time_settings.time_base != time::TimeBase::video_clock) frame_time_step(r);
    }
    r.web.no_video_signal = false;
    r.relearn_noise = frozen && !s.end_time_reached && !s.end_of_input && !s.end_request;
    frame_time_step(r);
    // Said once for each warning: the night goes on with the returned signal.
    if (warned && signal_back) log_status(r, "Video signal back");
    redraw_help(r);
    r.frame_changed = true;
}

// Step 9: the working frame and the raw picture on the display.
void reduce_step(Run& r) {
    r.work_source = r.ring.newest();
    r.work_frame = reduce_to_work(r.pipeline, r.work_source);
    if (!r.relearn_noise) return;
    r.relearn_noise = false;
    log_status(r, "Initialize flatfield");
    detect::restart_learning(r.pipeline, r.work_frame, r.pipeline_settings, r.frame_time.time_text);
    r.first_of_recognition = false;
    r.screen_run.no_recognition = true;
    redraw_help(r);
}

// Step 10: the configured delay.
void delay_step(const Run& r) {
    if (r.config.DelayTime > 0) platform::sleep_ms(r.config.DelayTime);
}

// True when one of the four windows shows the content letter: what the screen shows now (the
// operator may have chosen it by key), or before the screen is built what is configured.
bool window_shows(const Run& r, char letter) {
    if (r.operator_screen.built) return screen::window_shows(r.operator_screen, letter);
    for (char shown : r.config.window_letter) {
        if (shown == letter) return true;
    }
    return false;
}

// Whether the screen is to be read: a display refresh that falls due within the next whole
// refresh of the windows' bands (DisplayRefreshRate frames and one to spare, at the loop's pace),
// the web page's clients, a screenshot put off until the windows show their pictures.
bool screen_to_be_read(const Run& r) {
    if (r.screenshot_pending) return true;
    const std::int64_t refresh_in_ms = r.display.ms_until_refresh();
    const int frames = std::max(r.config.DisplayRefreshRate, 1) + 1;
    if (refresh_in_ms >= 0 && static_cast<double>(refresh_in_ms) <= frames * r.frame_interval_ms)
        return true;
    return web_screen_watched(r);
}

// The loop's time per frame, averaged over the last frames (pass to pass).
void measure_frame_interval(Run& r) {
    const auto now = std::chrono::steady_clock::now();
    if (r.last_pass.time_since_epoch().count() != 0) {
        const double ms = std::chrono::duration<double, std::milli>(now - r.last_pass).count();
        r.frame_interval_ms =
            r.frame_interval_ms == 0.0 ? ms : 0.9 * r.frame_interval_ms + 0.1 * ms;
    }
    r.last_pass = now;
}

// Step 11: background, noise and candidates in one pass over the working frame.
void pixel_pass_step(Run& r) {
    detect::PassWindows windows;
    measure_frame_interval(r);
    r.window_pictures_made = screen_to_be_read(r);
    r.window_picture_frames = r.window_pictures_made ? r.window_picture_frames + 1 : 0;
    windows.difference = r.window_pictures_made && window_shows(r, 'I');
    windows.regions = r.window_pictures_made && window_shows(r, 'R');
    const detect::RowRange band =
        detect::raw_window_band(r.state.frame_counter, r.config.DisplayRefreshRate, r.state.height);
    windows.first_row = band.first;
    windows.end_row = band.end;
    detect::run_pixel_pass(r.pipeline, r.work_frame, detect::working_quarters(r.pipeline), windows);
}

// Steps 12 and 13: static or moving, regions and the candidate threshold, then the flash test
// or the tracking with the evaluation trigger.
void detection_step(Run& r) {
    detect::DetectionFrame frame;
    frame.candidates = r.pipeline.candidates;
    frame.candidate_count = r.pipeline.pass.candidate_count;
    frame.snr = r.pipeline.snr.get();
    frame.work_frame = r.work_frame;
    frame.width = r.state.width;
    frame.height = r.state.height;
    frame.frame_counter = r.state.frame_counter;
    frame.seconds = r.frame_time.seconds;
    frame.time_text = r.frame_time.time_text;
    frame.intervals_s = r.frame_time.frame_steps_s;
    frame.interval_count = time::frame_step_count;
    frame.frame_rate = r.frame_rate;
    frame.initialising = detect::detection_paused(r.pipeline);
    frame.first_of_recognition = r.first_of_recognition;
    frame.largest_ratio_pixel = r.pipeline.pass.largest_pixel;
    frame.time_slot = detect::frame_time_slot(r.state.frame_counter);
    // The points' pixel sums are measured on every night, so that an uncalibrated night's files
    // can be calibrated later; magnitudes and sky positions only with equatorial coordinates.
    detect::TrackPhotometry photometry = track_photometry(r);
    if (r.config.EquatorialCoordinates != 1) photometry.plate = nullptr;
    r.detected = detect::detect_frame(r.detection, frame, r.detection_settings,
                                      r.pipeline.thresholds, r.state.suspend_until, &photometry,
                                      r.out, &r.status, r.signals, &r.evaluator);
    // The first frame of recognition is the first one after the start's settling.
    if (!detect::detection_paused(r.pipeline) && !r.detected.settling)
        r.first_of_recognition = false;
    if (r.self_test.on) {
        r.self_test.frame = frame;
        r.self_test.frame_seen = true;
    }
}

// Step 14: the images of a finished meteor when its last frames are in the ring.
void save_due_step(Run& r) {
    if (r.config.SaveMeteorClip == 1) r.clips.report_finished(r.out);
    r.images_saved = save_due(r);
}

// Step 15: undoing the detections, the sensitivity counts and the noise statistics.
void noise_step(Run& r) {
    detect::FrameDetections frame = detect::frame_detections(r.detected, r.images_saved);
    frame.suspended = frame.suspended || suspended(r.state);
    detect::after_detection(r.pipeline, frame, r.pipeline_settings);
}

// Step 16: the minute schedule: the clock synchronisation attempt every ClockSyncRate minutes
// and the background image every SaveBackgroundRate minutes.
void minute_schedule_step(Run& r) {
    int m = r.frame_time.hour * 60 + r.frame_time.minute;
    if (r.last_minute_check >= 0 && m < r.last_minute_check) m += 1440;
    if (m == r.last_minute_check) return;
    const int sync_rate = r.config.ClockSyncRate;
    if (r.last_minute_check >= 0 && r.config.ClockSync == 1 && sync_rate > 0 &&
        !r.pipeline.initialising && (m - r.clock_sync_base) % sync_rate == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "%s Synchronize clock", r.frame_time.time_text);
        r.out.print("%s ... ", line);
        show(r, line);
        output::report_clock_sync(r.clock_sync, r.out);
    }
    const int rate = r.config.SaveBackgroundRate;
    if (r.last_minute_check >= 0 && rate > 0 && !r.pipeline.initialising && images_to_disk(r) &&
        (m - r.background_base) % rate == 0) {
        core::GreyView background{r.pipeline.mean_background.get(), r.state.width, r.state.height,
                                  r.state.width};
        stelor::output::save_background_image(image_settings(r),
                                              meteor::image_current_time(r.frame_time), background,
                                              r.stamp_work.view(), r.out, &r.status);
    }
    r.last_minute_check = m % 1440;
}

// Steps 17 and 18: two rows of the flat field and the sensitivity image; the end of the
// initialisation.
void learning_refresh_step(Run& r) {
    detect::LearningResult learned =
        detect::learning_step(r.pipeline, r.pipeline_settings, r.frame_time.time_text, r.out);
    show_window_rows(r, 'F', learned.flat_rows.first, learned.flat_rows.end);
    show_window_rows(r, 'S', learned.sensitivity_rows.first, learned.sensitivity_rows.end);
    if (learned.help_redraw && !r.state.quit_dialog_open) redraw_help(r);
    if (learned.recognition_started) {
        r.first_of_recognition = true;
        char line[96];
        std::snprintf(line, sizeof line, "%s Start recognition", r.frame_time.time_text);
        show(r, line);
    }
}

// Step 19: the recognition threshold follows the noise once every H frames.
void threshold_update_step(Run& r) {
    detect::threshold_step(r.pipeline, r.pipeline_settings, r.frame_time.time_text);
}

// Step 20: the panels, the status line and the windows of the screen; the display window shows
// it (at most every 40 ms) and passes on its keys.
void display_step(Run& r) {
    screen_step(r);
}

// Step 21: every H/2 frames the log is closed and opened again so that it survives a crash; a
// log that could not be opened again is tried again (the disk may have room again).
void log_reopen_step(Run& r) {
    if (r.state.frame_counter % (r.state.height / 2) != 0) return;
    std::FILE* f = output::reopen_for_append("", r.out.log, r.out.log_path);
    r.out.log = f;
    if (f == nullptr) r.out.log_write_failed(errno);
}

// Step 24: the end of the loop. Returns true when the loop ends.
bool end_check_step(Run& r) {
    RunState& s = r.state;
    if (platform::stop_requested()) s.end_request = true;
    const char* why = nullptr;
    if (s.end_request) {
        why = "End of recognition request";
        s.restart = false;
    } else if (s.end_time_reached) {
        why = s.end_time_from_sun ? "Maximum solar altitude reached"
                                  : "Maximum recognition time reached";
    } else if (s.end_of_input) {
        why = "End of video input";
    }
    if (why == nullptr) return false;
    char line[160];
    std::snprintf(line, sizeof line, "%s %s", r.frame_time.time_text, why);
    show(r, line);
    r.out.print("%s!\n", line);
    if (s.end_time_reached) set_screen_saver(r, false);
    return true;
}

} // namespace

bool loop_pass(Run& r) {
    take_frame_step(r);
    if (r.state.end_of_input) return !end_check_step(r);
    frame_change_and_time_step(r);
    clock_resync_step(r);
    frame_rate_ping_step(r);
    star_step(r);
    observing_time_step(r);
    suspension_end_step(r);
    no_video_signal_step(r);
    reduce_step(r);
    delay_step(r);
    pixel_pass_step(r);
    detection_step(r);
    save_due_step(r);
    noise_step(r);
    self_test_step(r);
    minute_schedule_step(r);
    disk_step(r);
    report_port_drops(r);
    learning_refresh_step(r);
    threshold_update_step(r);
    status_line_step(r);
    // Step 20, the frame counter and frame rate on the panel, is part of the screen.
    display_step(r);
    log_reopen_step(r);
    // Step 22, the backward tracing plot shown in a window, is part of the screen.
    loop_key_step(r);
    return !end_check_step(r);
}

} // namespace stelor::run
