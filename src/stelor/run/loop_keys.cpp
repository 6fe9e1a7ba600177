/*
 * Takes at most one waiting key per pass and offers it to a chain of handlers, the first that
 * accepts it ending the pass: the screenshot key, the quit dialog, the content choice of a
 * selected window, then the fixed keys. What is left goes to the settings while suspended, to the
 * graph switch or to the screen saver. The handlers talk to the rest of the loop through the run's
 * state, such as suspend_until and end_request, which later steps act on.
 */
#include "stelor/run/loop_keys.h"

#include <cstdio>

#include "common/platform/key_codes.h"
#include "stelor/run/run.h"
#include "stelor/run/screen_steps.h"

namespace stelor::run {

namespace {

// The keys that change settings while recognition is suspended. Returns false for other keys.
bool suspended_key(Run& r, int key) {
    config::Config& c = r.config;
    switch (key) {
    case 'b':
        r.video.set_brightness(r.video.brightness() + 2);
        return true;
    case 'B':
        r.video.set_brightness(r.video.brightness() - 2);
        return true;
    case 'c':
        r.video.set_contrast(r.video.contrast() + 2);
        return true;
    case 'C':
        r.video.set_contrast(r.video.contrast() - 2);
        return true;
    case 't':
        // Stepping down stops at 0.105, because 0.105 / 1.05 = 0.1 is the lowest value a step may
        // reach; the test for T keeps the result below 10 in the same way.
        if (c.RecognitionThreshold >= 0.105f) c.RecognitionThreshold /= 1.05f;
        return true;
    case 'T':
        if (c.RecognitionThreshold < 10.0f / 1.05f) c.RecognitionThreshold *= 1.05f;
        return true;
    case 'o':
    case 'O':
        c.RecognitionThreshold = r.state.starting.recognition_threshold;
        r.video.set_brightness(r.state.starting.brightness);
        r.video.set_contrast(r.state.starting.contrast);
        return true;
    default:
        return false;
    }
}

} // namespace

bool quit_dialog_key(Run& r, int key) {
    RunState& s = r.state;
    if (s.quit_dialog_open) {
        if (key == 'y' || key == 'Y') {
            s.end_request = true;
            r.config.QuitBehaviour = static_cast<int>(config::Quit::without_confirmation);
        } else {
            s.quit_dialog_open = false;
            redraw_help(r);
            // Gives back the saver state noted when the dialog opened.
            set_screen_saver(r, r.screen_run.saver_before_dialog);
        }
        return true;
    }
    if (key != platform::key_esc) return false;
    s.quit_dialog_open = true;
    // Must be read before the saver is switched off, or closing the dialog would have nothing to
    // restore.
    r.screen_run.saver_before_dialog = r.operator_screen.saver_on;
    set_screen_saver(r, false);
    show(r, "Do you really want to leave Stelor (y/n)?");
    return true;
}

void loop_key_step(Run& r) {
    // Stands before the key test so that a postponed screenshot is taken even in a pass without a
    // key.
    if (r.screenshot_pending && window_pictures_current(r)) {
        r.screenshot_pending = false;
        take_screenshot(r);
    }
    if (!r.keys.has_key()) return;
    int key = r.keys.pop(0);
    RunState& s = r.state;
    if (key == platform::key_alt_s) {
        // A screenshot shows the windows' pictures of its frame: when this frame's were not made
        // (nobody was to look), it is taken in the next frame, which makes them.
        if (window_pictures_current(r))
            take_screenshot(r);
        else
            r.screenshot_pending = true;
        return;
    }
    if (quit_dialog_key(r, key)) return;
    screen::OperatorScreen& screen = r.operator_screen;
    if (screen.selected >= 0 &&
        screen::choose_window_content(screen, key, window_images(r), s.frame_counter)) {
        // A window newly showing the mean subtracted or region image needs a whole refresh of it.
        r.window_picture_frames = 0;
        return;
    }
    switch (key) {
    case platform::key_none:
        return;
    case platform::key_f1:
    case platform::key_f2:
    case platform::key_f3:
    case platform::key_f4:
        screen::select_window(screen, key - platform::key_f1, s.frame_counter);
        return;
    case platform::key_ctrl_u:
        if (!suspended(s)) {
            beep(r);
            char line[96];
            std::snprintf(line, sizeof line, "%s Suspend recognition", r.frame_time.time_text);
            log_and_show(r, line);
            s.suspend_until = suspended_by_user;
            redraw_help(r);
        }
        return;
    case platform::key_ctrl_r:
        // The suspension ends in the next pass: set to 500 at frame 500, it is exceeded by frame
        // 501.
        if (suspended(s)) s.suspend_until = s.frame_counter;
        return;
    default:
        // A key that suspended_key refuses still gets its ordinary meaning below.
        if (suspended(s) && suspended_key(r, key)) return;
        if ((key == 'h' || key == 'H') && r.config.EquatorialCoordinates == 1) {
            switch_graph(r);
            return;
        }
        toggle_screen_saver(r);
        return;
    }
}

} // namespace stelor::run
