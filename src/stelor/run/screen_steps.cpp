/*
 * Feeds the operator's screen from the state of the run and passes the drawn result to the
 * display. After build_operator_screen has succeeded, screen_step runs once per frame: clocks,
 * status and counters first, then the image windows, the graph box and the display. The windows
 * get their pictures through window_images, which collects borrowed pointers anew for each use.
 * Drawing and showing are separate: settle_screen completes the windows and reports the changed
 * rows, and refresh_display decides when that is due. The remaining functions redraw single parts
 * at once when a key, a wait or the minute step asks for it.
 */
#include "stelor/run/screen_steps.h"

#include <algorithm>
#include <cstdio>

#include "common/image/bmp_import.h"
#include "common/image/screenshot.h"
#include "common/platform/data_files.h"
#include "stelor/detect/lm_graph.h"
#include "stelor/detect/reduce_frame.h"
#include "stelor/detect/static_split.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/run/run.h"

namespace stelor::run {

namespace {

screen::PanelClock panel_clock(const platform::LocalTime& t) {
    screen::PanelClock c;
    c.hour = t.hour;
    c.minute = t.minute;
    c.seconds = t.second + t.milliseconds / 1000.0;
    c.day = t.day;
    c.month = t.month;
    c.year = t.year;
    return c;
}

// An image that has not been allocated gives null, so window_images can list optional pictures
// without asking for each whether it exists.
const std::uint8_t* bytes_of(const platform::ImageBuffer& b) {
    return b.allocated() ? b.view().pixels : nullptr;
}

// The status line of the running night.
void status_step(Run& r) {
    screen::OperatorScreen& s = r.operator_screen;
    // The flag falls as soon as initialising is over. A running suspension takes precedence over
    // it below, and with neither the status is set to an empty text, which removes the previous
    // one.
    if (!r.pipeline.initialising) r.screen_run.no_recognition = false;
    if (suspended(r.state)) {
        screen::set_status(s, "Recognition Suspended!", true);
    } else if (r.screen_run.no_recognition) {
        screen::set_status(s, "    No Recognition!   ", true);
    } else {
        screen::set_status(s, "", false);
    }
    screen::draw_status(s, screen_clock_ms(r));
}

// The counter panel: the frame count every frame, the rest every DisplayRefreshRate frames.
void counter_step(Run& r) {
    screen::OperatorScreen& s = r.operator_screen;
    screen::show_frame_count(s, r.state.frame_counter);
    // A configured rate of zero or less counts as 1, which also keeps the modulo below from
    // dividing by zero. With a rate of 8, the costlier texts are renewed at frames 8, 16 and so
    // on.
    const int rate = r.config.DisplayRefreshRate > 0 ? r.config.DisplayRefreshRate : 1;
    if (r.state.frame_counter % rate != 0) return;
    screen::show_frame_rate(s, r.frame_rate);
    char text[48];
    detect::format_split_text(r.detected.split, text, sizeof text);
    screen::show_candidate_counts(s, text);
    detect::NoiseTexts noise;
    detect::format_noise_texts(r.pipeline.thresholds.noise, r.state.width, r.state.height, noise);
    screen::show_noise(s, noise.current, noise.current_at, noise.maximum, noise.maximum_at);
    detect::format_threshold_text(r.pipeline.thresholds.threshold, text, sizeof text);
    screen::show_threshold(s, text);
    screen::show_meteor_counts(s, r.detected.regions.regions, r.meteor_count);
    // The shower box: the leading showers of the night's statistics.
    const char* lines[meteor::shower_box_line_count];
    for (int i = 0; i < r.flux.shower_box_count && i < meteor::shower_box_line_count; ++i)
        lines[i] = r.flux.shower_box[i];
    screen::show_shower_lines(s, lines, r.flux.shower_box_count);
}

// The graph box: the threshold graph after each update (or the limiting magnitude graph).
void graph_step(Run& r) {
    screen::OperatorScreen& s = r.operator_screen;
    // Returns before the update is noted, so threshold updates made meanwhile still count as new
    // once the box shows the threshold graph again.
    if (s.graph_shows_magnitude) return;
    const detect::ThresholdGraph& graph = r.pipeline.graph;
    // Adding started tells an untouched graph (0 + 0) from a started one whose write index is 0 (0
    // + 1). As graph_update begins at -1, the first call draws in either case.
    int updates = graph.write_index + (graph.started ? 1 : 0);
    if (updates == r.screen_run.graph_update) return;
    r.screen_run.graph_update = updates;
    screen::show_graph(s, graph.image.get());
}

} // namespace

bool build_operator_screen(Run& r) {
    r.out.print("Initializing screen ... ");
    r.screenshots.next = image::next_screenshot_number("");
    screen::ScreenSettings settings;
    settings.width = r.state.width;
    settings.height = r.state.height;
    settings.equatorial = r.config.EquatorialCoordinates == 1;
    settings.save_sum_image = r.config.SaveSumImage == 1;
    settings.refresh_rate = r.config.DisplayRefreshRate > 0 ? r.config.DisplayRefreshRate : 1;
    for (int i = 0; i < screen::window_count; ++i) {
        // A window without a configured letter falls back to 'W', the working frame.
        settings.letters[i] = r.config.window_letter[i] != '\0' ? r.config.window_letter[i] : 'W';
    }
    settings.meteor_image = r.config.meteor_image_flag == 1;
    settings.build_text = r.build;
    image::BmpImport import;
    image::ImportedImage logo;
    core::GreyView tile;
    // The station's logo, when there is one: the working directory's or the installed one.
    char logo_path[1024];
    const bool logo_found = platform::find_data_file(platform::data_places(r.state.start_directory),
                                                     "stelogo.bmp", logo_path, sizeof logo_path);
    // The tests run in order, so the logo's fields are read only after a successful import. A
    // missing, unreadable or non-8-bit logo is no error: the screen is then built without a tile.
    bool have_logo = logo_found && import.import(logo_path, logo) && logo.bits_per_pixel == 8;
    if (have_logo) {
        tile = core::GreyView{const_cast<std::uint8_t*>(logo.pixels), logo.width, logo.height,
                              static_cast<int>(logo.stride)};
    }
    // The tile only points at the logo's pixels, so the logo may be released only after
    // build_screen has returned.
    bool built = screen::build_screen(r.operator_screen, settings, r.screen.view(),
                                      have_logo ? &tile : nullptr);
    import.release(logo);
    if (!built) {
        r.out.print("\nERROR: Could not allocate video resources!\n");
        return false;
    }
    r.display.set_title("Stelor");
    r.display.select(screen::shown_screen(r.operator_screen));
    r.display.raise();
    // Remembered so that refresh_display can tell a window lost during the night from a run that
    // never had one.
    r.screen_run.had_window = r.display.has_window();
    r.out.print("ok!\n");
    return true;
}

// The result holds pointers, not copies. It describes this moment only and is to be fetched again
// after the frame or one of the pictures has been replaced.
screen::WindowImages window_images(const Run& r) {
    screen::WindowImages w;
    const detect::PipelineState& p = r.pipeline;
    w.work_frame = r.work_frame;
    // The working frame is the newest slot of the ring (S = 1) or made from it (S = 2), which is
    // kept until the ring comes round to it again.
    if (r.work_frame != nullptr && r.work_source == r.ring.newest()) {
        // The newest slot is overwritten last: in a ring of 8 it survives 7 more frames. When the
        // working frame is a reduced copy, the source slot and the row function are passed along,
        // so rows can be made later from the slot that is kept.
        w.work_frame_kept = r.ring.count() - 1;
        if (r.work_frame != r.work_source) {
            w.work_source = r.work_source;
            w.make_work_row = detect::reduce_row;
        }
    }
    w.catalog_overlay = bytes_of(r.catalog_overlay);
    w.difference = p.difference.get();
    w.pass_pictures_made = r.window_pictures_made;
    w.regions = p.region.get();
    w.flat_field = p.flat_field.get();
    w.sensitivity = p.sensitivity_image.get();
    w.coordinate_grid = bytes_of(r.coordinate_grid);
    w.meteor_plot = bytes_of(r.plot.meteor_plot);
    w.last_meteor_plot = bytes_of(r.plot.last_meteor_plot);
    for (int i = 0; i < 9; ++i) w.tracing_plots[i] = bytes_of(r.tracing_plots[i]);
    w.meteor_image = bytes_of(r.meteor_display);
    w.segmented_stars = r.stars.images.segmented.get();
    w.magnitude_plot = r.stars.images.lm_plot.get();
    return w;
}

void screen_step(Run& r) {
    screen::OperatorScreen& s = r.operator_screen;
    if (!s.built) return;
    const ObservingTime& account = r.flux.observing; // the night's observing-time account
    screen::refresh_clocks(
        s, panel_clock(r.pc_clock.local_time()),
        screen::PanelClock{r.frame_time.start_hour, r.frame_time.start_minute,
                           r.frame_time.start_seconds},
        screen::ObservingCounter{account.hours, account.minutes, account.second_count},
        r.frame_time.date.text_slashed, r.frame_time.time_text);
    status_step(r);
    counter_step(r);
    // Fetched once, after the counters, so that both window steps below work from the same set of
    // pictures.
    screen::WindowImages images = window_images(r);
    screen::window_frame_step(s, images, r.state.frame_counter);
    screen::refresh_windows(s, images, r.state.frame_counter);
    graph_step(r);
    refresh_display(r);
    web_step(r);
}

// Decides whether the display may be refreshed. With a refresh rate of 4 and an 'I' or 'R' window
// open, it stays false until window_picture_frames reaches 4; with neither letter shown, or no
// screen built, there is nothing to wait for.
bool window_pictures_current(const Run& r) {
    const screen::OperatorScreen& s = r.operator_screen;
    const int refresh_rate = std::max(r.config.DisplayRefreshRate, 1);
    return r.window_picture_frames >= refresh_rate || !s.built ||
           !(screen::window_shows(s, 'I') || screen::window_shows(s, 'R'));
}

void show_window_rows(Run& r, char letter, int first, int end) {
    screen::OperatorScreen& s = r.operator_screen;
    // The range is half open, so first equal to end means no rows. The letter is tested before the
    // pictures are collected, which keeps calls for hidden pictures cheap.
    if (!s.built || first >= end || !screen::window_shows(s, letter)) return;
    screen::show_rows(s, window_images(r), letter, first, end, r.state.frame_counter);
}

void show_windows(Run& r, const char* letters) {
    screen::OperatorScreen& s = r.operator_screen;
    if (!s.built) return;
    const screen::WindowImages images = window_images(r);
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        if (screen::window_shows(s, *letter))
            screen::redraw_windows(s, images, *letter, r.state.frame_counter);
    }
}

void show_raw_windows(Run& r, const std::uint8_t* frame) {
    screen::WindowImages images = window_images(r);
    // Replaces the frame in the local set only; r.work_frame stays as it is. This lets the tape
    // wait show frames that have not gone through the frame loop.
    images.work_frame = frame;
    screen::redraw_windows(r.operator_screen, images, 'W', r.state.frame_counter);
    screen::redraw_windows(r.operator_screen, images, 'X', r.state.frame_counter);
}

void set_screen_saver(Run& r, bool on) {
    // The flag must be set first, because shown_screen chooses the screen to display from it.
    r.operator_screen.saver_on = on;
    r.display.select(screen::shown_screen(r.operator_screen));
}

void toggle_screen_saver(Run& r) {
    set_screen_saver(r, !r.operator_screen.saver_on);
}

void switch_graph(Run& r) {
    screen::OperatorScreen& s = r.operator_screen;
    // The toggle comes first, so the flag tested next already names the graph to be shown. Both
    // branches redraw text and graph at once instead of leaving the old contents until the next
    // update.
    screen::toggle_graph(s);
    if (s.graph_shows_magnitude) {
        // The last minute's star counts and the graph redrawn (black before the first minute).
        const astro::StarTrackingResult& last = r.stars.last;
        screen::show_star_counts(s, last.matched, last.detected, last.limit_mag, true);
        // The graph counts as drawn only if the redraw succeeded and the graph has been started;
        // otherwise null is passed for the image.
        const bool drawn = detect::lm_graph(r.stars.lm_graph, 0.0f, detect::LmGraphMode::redraw) &&
                           r.stars.lm_graph.started;
        screen::show_graph(s, drawn ? r.stars.lm_graph.image.get() : nullptr);
    } else {
        char text[48];
        detect::format_threshold_text(r.pipeline.thresholds.threshold, text, sizeof text);
        screen::show_threshold(s, text);
        screen::show_graph(s, r.pipeline.graph.image.get());
    }
}

void show_minute_stars(Run& r) {
    screen::OperatorScreen& s = r.operator_screen;
    if (!s.built) return;
    // Windows with the letter G are redrawn whichever graph the box shows; only the counts and the
    // graph below depend on the magnitude setting.
    screen::redraw_windows(s, window_images(r), 'G', r.state.frame_counter);
    if (!s.graph_shows_magnitude) return;
    const astro::StarTrackingResult& last = r.stars.last;
    screen::show_star_counts(s, last.matched, last.detected, last.limit_mag, false);
    screen::show_graph(s, r.stars.lm_graph.image.get());
}

void redraw_help(Run& r) {
    screen::draw_help(r.operator_screen, suspended(r.state));
}

void settle_screen(Run& r) {
    // The order matters: settling may draw more rows, so the list is read afterwards, and it is
    // forgotten only after the display has received it. Clearing it earlier would leave changed
    // rows unseen by the display.
    screen::settle_windows(r.operator_screen, window_images(r));
    // The display looks for changes only in the rows the screen drew.
    int count = 0;
    const bool* rows = screen::drawn_rows(r.operator_screen, count);
    r.display.hint_rows(rows, count);
    screen::forget_drawn_rows(r.operator_screen);
}

void refresh_display(Run& r) {
    // The window waits for the windows' pictures.
    const bool ready = window_pictures_current(r);
    // Settling is done only when the pictures are ready and a refresh is due, which saves the
    // copying on other calls. The display's refresh is called regardless and is told whether the
    // pictures are ready.
    if (ready && r.display.refresh_due()) settle_screen(r);
    r.display.refresh(ready);
    // Clearing had_window makes the warning appear once, although this function is called for each
    // frame.
    if (r.screen_run.had_window && !r.display.has_window()) {
        r.screen_run.had_window = false;
        r.out.print("%s WARNING: Display window lost (%s), the night goes on without it!\n",
                    r.frame_time.time_text, r.display.headless_reason());
    }
}

// Takes a new clock reading at each call and joins seconds and milliseconds into one number: 12 s
// and 345 ms give 12345.
std::int64_t screen_clock_ms(Run& r) {
    platform::LocalTime t = r.pc_clock.local_time();
    return t.epoch_seconds * 1000 + t.milliseconds;
}

} // namespace stelor::run
