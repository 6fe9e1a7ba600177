/*
 * Carries one run from start to end and holds helpers that other steps share: operator messages,
 * key waits, the countdown, pings and screenshots. run_program owns the single Run and hands it by
 * reference to every step: start_up, the tape wait, start_recognition, the meteor plot, then
 * loop_pass until it returns false, and shut_down. Messages go through show, which picks the
 * screen, the console or both. The waits read keys through next_key, call web_step as they go and
 * end on a stop request.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/platform/bell.h"
#include "common/platform/key_codes.h"
#include "common/platform/sleep.h"
#include "common/platform/stop_request.h"
#include "stelor/meteor/image_output_config.h"
#include "stelor/output/fatal_exit.h"
#include "stelor/output/serial_ping.h"
#include "stelor/run/disk_step.h"
#include "stelor/run/run.h"
#include "stelor/run/start_time.h"
#include "stelor/run/take_frame.h"
#include "stelor/run/time_step.h"

namespace stelor::run {

void log_and_show(Run& r, const char* text) {
    show(r, text);
    r.out.print("%s\n", text);
}

void show(Run& r, const char* text) {
    if (r.operator_screen.built) {
        screen::show_message(r.operator_screen, text);
        // With a display window the message area is where the operator reads it; headless, the
        // console shows it too.
        if (r.display.has_window()) return;
    }
    // With parallel_port set the log already goes to standard output, so a text that is both
    // logged and shown would appear there twice.
    if (!r.state.parallel_port) r.out.console_print("%s\n", text);
}

void StatusLines::message(const char* text) {
    // Text beyond 259 characters is cut. One trailing newline is dropped because show adds its own
    // on the console.
    char line[260];
    std::snprintf(line, sizeof line, "%s", text);
    std::size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    show(r_, line);
}

void RunSignals::ping(const char* text) {
    if (r_.config.SendSerialPing != 1 || !r_.ping_port.is_open()) return;
    // The first character of the text selects the kind of ping that the mask lets through, so it
    // must stay in front.
    if (!output::ping_wanted(r_.config.ping_mask, text[0])) return;
    output::send_ping(r_.ping_port, text);
}

void RunSignals::beep() {
    stelor::run::beep(r_);
}

void RunSignals::flash(const detect::FlashReport& report) {
    stelor::output::FlashReport flash;
    flash.pixel_count = report.pixel_count;
    flash.snr = report.ratio;
    flash.x = report.x;
    flash.y = report.y;
    flash.frame = report.work_frame;
    flash.frame_seconds = frame_seconds(r_.pipeline.frame_times, r_.state.frame_counter);
    image::ImageOutputSettings settings = image_settings(r_);
    // settings is a local copy, so switching the image off here affects this one report and not
    // the configuration.
    settings.flash_image = settings.flash_image && images_to_disk(r_); // the flash is still logged
    stelor::output::report_flash(settings, meteor::image_current_time(r_.frame_time), r_.flashes,
                                 flash, r_.stamp_work.view(), r_.out, &r_.status);
}

image::ImageOutputSettings image_settings(const Run& r) {
    return meteor::image_output_settings(r.config, r.state.width, r.state.height,
                                         r.video.brightness(), r.video.contrast(),
                                         r.base_directory);
}

// The result points into the Run instead of owning anything: use it while the plate and the
// detection ring stay in place, and build a new one for each frame, since work_frame is taken at
// the time of the call.
detect::TrackPhotometry track_photometry(Run& r) {
    detect::TrackPhotometry photometry;
    photometry.plate = r.plate.get();
    photometry.mapping = &r.mapping;
    photometry.instant = &r.frame_instant;
    photometry.ring = &r.detection.ring;
    photometry.work_frame = r.work_frame;
    photometry.width = r.state.width;
    photometry.height = r.state.height;
    return photometry;
}

void take_screenshot(Run& r) {
    platform::BmpSettings video{static_cast<std::uint8_t>(r.video.brightness()),
                                static_cast<std::uint8_t>(r.video.contrast())};
    char error[200];
    // The windows may still owe copies to the screen; saved before this, the picture could show
    // old rows.
    settle_screen(r);
    if (!image::save_screenshot(r.screen.view(), r.screenshots, "", video, error, sizeof error)) {
        r.out.print("WARNING: Could not save screenshot: %s\n", error);
    }
}

int next_key(Run& r, int timeout_ms) {
    // A wait shows the screen as it is now.
    if (r.display.has_window()) settle_screen(r);
    return r.display.has_window() ? r.display.wait_key(timeout_ms) : r.keys.pop(timeout_ms);
}

// Returns a stop request as ESC, so callers need only one way out. Alt-S is handled here and is
// not returned.
int wait_key(Run& r) {
    for (;;) {
        if (platform::stop_requested()) return platform::key_esc;
        // The wait is cut into 100 ms slices so that stop requests and web_step are served while
        // no key comes.
        int key = next_key(r, 100);
        web_step(r);
        if (key == platform::key_alt_s) take_screenshot(r);
        if (key != platform::key_none && key != platform::key_alt_s) return key;
    }
}

// Returns true when the time has come, false on ESC or a stop request. text is used as a printf
// format and must hold exactly one %s, for the remaining time.
bool count_down(Run& r, int hour, int minute, const char* text) {
    double previous = 24.0;
    bool came = true;
    for (;;) {
        // The PC clock on the frame time's scale: the time zone and the other corrections the
        // start time was computed in.
        platform::LocalTime now = r.pc_clock.local_time();
        const double now_s = now.hour * 3600.0 + now.minute * 60.0 + now.second +
                             now.milliseconds / 1000.0 + r.frame_minus_pc_h * 3600.0;
        // A correction can push the time before midnight: 00:30 with -1 h gives 1800 - 3600 =
        // -1800 s, which becomes 84600 s, or 23:30. The margin of one hour below lets a clock set
        // back slightly, say from 0.50 to 0.52 h left, go on counting, while a jump from 0.01 to
        // 23.99 h ends the wait.
        double left = hours_until(hour, minute, 0, 0, now_s < 0.0 ? now_s + 86400.0 : now_s);
        // The remaining time wraps from 0 to almost 24 hours when the time comes.
        if (left <= 0.0 || left > previous + 1.0) break;
        previous = left;
        char remaining[16], line[160];
        countdown_text(left, remaining, sizeof remaining);
        std::snprintf(line, sizeof line, text, remaining);
        screen::draw_countdown(r.operator_screen, line, screen_clock_ms(r));
        if (!r.display.has_window()) r.out.console_print("\r%s", line);
        web_step(r);
        if (platform::stop_requested()) {
            came = false;
            break;
        }
        int key = platform::key_none;
        // Keys queued before the input closed are still used. After that the sleep keeps the pace
        // of one pass per 100 ms.
        if (r.keys.input_closed() && !r.keys.has_key()) {
            platform::sleep_ms(100); // no one is there to press a key
        } else {
            key = next_key(r, 100);
        }
        if (key == platform::key_esc) {
            came = false;
            break;
        }
        if (key == platform::key_alt_s) {
            take_screenshot(r);
        } else if (key != platform::key_none) {
            toggle_screen_saver(r);
        }
    }
    screen::set_status(r.operator_screen, "", false);
    if (!r.display.has_window()) r.out.console_print("\n");
    return came;
}

core::CivilDate pc_date(Run& r) {
    platform::LocalTime t = r.pc_clock.local_time();
    return {t.day, t.month, t.year};
}

void beep(const Run& r) {
    if (r.config.Beep == 1) platform::sound_tone();
}

int fatal_end(Run& r) {
    release_video_platform(r);
    int code = output::fatal_exit(r.out, r.keys);
    // The reader is stopped last because fatal_exit is still handed r.keys.
    r.key_reader.stop();
    return code;
}

void start_recognition(Run& r) {
    RunState& s = r.state;
    char line[96];
    std::snprintf(line, sizeof line, "%s %s", r.frame_time.time_text,
                  r.pipeline.initialising ? "Initialize flatfield" : "Start recognition");
    log_and_show(r, line);
    detect::start_noise_control(r.pipeline, r.pipeline_settings, r.frame_time.time_text);
    s.starting.recognition_threshold = r.config.RecognitionThreshold;
    s.starting.brightness = r.video.brightness();
    s.starting.contrast = r.video.contrast();
    s.logged = {s.starting.recognition_threshold, s.starting.brightness, s.starting.contrast};
    // The counter restarts together with suspend_until: a value left from before would make
    // suspended() true for the new, low frame numbers.
    s.frame_counter = 0;
    s.suspend_until = 0;
    s.end_request = false;
    s.quit_dialog_open = false;
    time::end_start_wait(r.frame_time);
    r.first_of_recognition = !r.pipeline.initialising;
    // Step 30: the background images count from the last multiple of their rate.
    int m = r.frame_time.hour * 60 + r.frame_time.minute;
    int rate = r.config.SaveBackgroundRate;
    // Rounds down to a multiple of the rate: at 22:47 m is 1367, and a rate of 30 gives 45 * 30 =
    // 1350, or 22:30. A rate of 0 or less gives base 0 and avoids the division by zero; the clock
    // sync base below works the same way.
    r.background_base = rate > 0 ? m / rate * rate : 0;
    const int sync_rate = r.config.ClockSyncRate;
    r.clock_sync_base = sync_rate > 0 ? m / sync_rate * sync_rate : 0;
    r.last_minute_check = m;
    start_star_monitor(r);
    start_flux_statistics(r);
    start_self_test(r);
}

// Returns true on every path; a stop request merely ends the wait.
bool wait_for_tape_start(Run& r) {
    if (r.time_settings.time_base != time::TimeBase::video_tape) return true;
    screen::set_status(r.operator_screen, "Press any key to start!", true);
    if (!r.display.has_window()) show(r, "Press any key to start!");
    if (r.video.is_recorded()) {
        // A recorded video waits where it is: no frame of the night is passed over.
        wait_key(r);
    } else {
        for (;;) {
            if (platform::stop_requested()) break;
            // Timeout 0 polls for a key without holding up the live frames. Alt-S does not end
            // this wait and saves no picture here.
            int key = next_key(r, 0);
            if (key != platform::key_none && key != platform::key_alt_s) break;
            take_frame(r);
            show_raw_windows(r, reduce_to_work(r.pipeline, r.ring.newest()));
            screen::draw_status(r.operator_screen, screen_clock_ms(r));
            refresh_display(r);
            web_step(r);
        }
    }
    screen::set_status(r.operator_screen, "", false);
    // Done after the key, so the time the operator took to press it does not count.
    restart_frame_time(r);
    return true;
}

int run_program(int argc, char** argv, const ProgramOptions& options) {
    auto run = std::make_unique<Run>();
    Run& r = *run;
    if (options.self_test_meteors > 0) {
        // Set before start_up, because allocate_self_test switches SelfTest on when this limit is
        // above 0.
        r.self_test.injection_limit = options.self_test_meteors;
        r.self_test.print_table = true;
        // Console messages move to stderr, apart from the efficiency table that goes to standard
        // output.
        r.out.console = stderr;
    }
    int code = 0;
    if (!start_up(r, argc, argv, code)) return code;
    wait_for_tape_start(r);
    start_recognition(r);
    if (!start_meteor_plot(r)) {
        // The file is closed before it is removed, since some platforms refuse to delete an open
        // file, and the pointer is cleared so that nothing closes it twice.
        if (r.new_reference_file != nullptr) std::fclose(r.new_reference_file);
        r.new_reference_file = nullptr;
        std::remove(r.new_reference_path);
        return fatal_end(r);
    }
    while (loop_pass(r)) {
    }
    return shut_down(r);
}

} // namespace stelor::run
