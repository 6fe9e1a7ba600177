// The star monitoring of the night: the star row of every frame and the minute step, one named
// sub-step per line.

#include "stelor/run/minute_step.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/astro/photometry.h"
#include "common/astro/reference_star_writer.h"
#include "stelor/detect/lm_graph.h"
#include "stelor/detect/lm_minute.h"
#include "stelor/flux/flux_model.h"
#include "stelor/run/run.h"
#include "stelor/run/screen_steps.h"

namespace stelor::run {

namespace {

bool monitoring(const Run& r) {
    return r.config.EquatorialCoordinates == 1 && r.plate != nullptr && r.stars.images.width > 0 &&
           r.stars.work != nullptr;
}

// What star tracking takes from the run: the catalog stars of the field at the frame's time and
// the night's new reference star file.
class RunTrackingIo final : public astro::StarTrackingIo {
  public:
    explicit RunTrackingIo(Run& r) : r_(r) {}

    bool list_field_stars(float limit_mag, astro::FieldStarList& list) override {
        int count = 0;
        return astro::field_stars(*r_.plate, r_.mapping, r_.frame_instant, r_.field_stars, nullptr,
                                  r_.pipeline.input_mask.get(), limit_mag, count, &list);
    }

    void write_reference_header(int noise_level) override {
        if (r_.new_reference_file == nullptr) return;
        const astro::MapInstant& at = r_.field_stars.service.map.instant;
        astro::ReferenceHeader header;
        header.mode = r_.mapping.mode;
        header.year = r_.stars.map_year;
        header.month = r_.stars.map_month;
        header.day = r_.stars.map_day;
        header.hour = at.hour;
        header.minute = at.minute;
        header.second = at.second;
        header.drift_a_deg = r_.mapping.drift_a_deg;
        header.drift_b_deg = r_.mapping.drift_b_deg;
        header.drift_c = r_.mapping.drift_c;
        header.noise_level = noise_level;
        header.max_star_diameter_px = r_.reference_settings.max_star_diameter_px;
        header.min_star_diameter_px = r_.reference_settings.min_star_diameter_px;
        header.video_brightness = r_.video.brightness();
        header.video_contrast = r_.video.contrast();
        header.star_count = -1;
        astro::write_reference_header(*r_.plate, header, r_.new_reference_file);
    }

    void write_reference_star(int index, const astro::ReferenceStar& star) override {
        if (r_.new_reference_file == nullptr) return;
        astro::write_reference_star(r_.new_reference_file, index, star);
    }

  private:
    Run& r_;
};

astro::StarTrackingSettings tracking_settings(const Run& r) {
    astro::StarTrackingSettings s;
    s.photometry = astro::photometric_coefficients(*r.plate);
    s.max_star_diameter_px = r.reference_settings.max_star_diameter_px;
    s.frames_per_second = r.config.VideoSignalType == config::signal_ntsc ? 30 : 25;
    s.mean_l1o_arcmin = r.plate_quality.mean_l1o_arcmin;
    s.field_deg = r.plate_quality.frame_size_deg;
    return s;
}

// Step 1: the star image of the last H frames becomes the minute's star display.
void copy_star_image(Run& r) {
    detect::StarImages& images = r.stars.images;
    std::memcpy(images.lm_plot.get(), images.star.get(),
                static_cast<std::size_t>(images.width) * images.height);
}

// Step 2: the collection area and the scale grid for the present time.
void collection_area_step(Run& r) {
    if (r.minute_consumers.update_collection_area) r.minute_consumers.update_collection_area(r);
}

// Step 3: star tracking on the star display.
void track_stars_step(Run& r) {
    detect::StarImages& images = r.stars.images;
    core::GreyView plot{images.lm_plot.get(), images.width, images.height, images.width};
    RunTrackingIo io(r);
    r.stars.last = astro::track_stars(tracking_settings(r), r.stars.tracking, r.state.frame_counter,
                                      images.row_frames.get(), plot, io, *r.stars.work);
}

// Steps 4 to 6: the star display in the G windows, the graph with LM, and while the graph box
// shows the limiting magnitude its value text and the graph.
void lm_graph_step(Run& r) {
    const bool shown = r.operator_screen.graph_shows_magnitude;
    detect::lm_graph(r.stars.lm_graph, r.stars.last.limit_mag,
                     shown ? detect::LmGraphMode::show : detect::LmGraphMode::add);
    show_minute_stars(r);
}

// Step 7: the minute's effective collection area, 0 without an estimate (the flux step adds it
// to the night's total). Step 8 and the shut-down: the minute's history line.
detect::LmMinuteLine minute_line(const Run& r, detect::ClockMinute at) {
    const astro::StarTrackingResult& last = r.stars.last;
    const double teff_s = r.flux.teff_s;
    detect::LmMinuteLine line;
    line.hour = at.hour;
    line.minute = at.minute;
    line.teff_min = static_cast<float>(flux::rounded_teff_min(teff_s));
    line.noise_level = r.stars.tracking.noise_level;
    line.detected = last.detected;
    line.faintest = last.faintest_listed_mag;
    line.listed = last.listed;
    line.matched = last.matched;
    line.lm_rounded = static_cast<float>(flux::rounded_lm(last.limit_mag));
    line.eca_km2h = flux::minute_eca(teff_s, last.limit_mag, r.plate->corrected_collection_area_km2,
                                     detect::sporadic_population_index);
    return line;
}

// Step 8: the history line (skipped while the file is closed).
void history_line_step(Run& r, const detect::LmMinuteLine& line) {
    detect::append_lm_line(r.stars.history, line);
}

// Step 10: the flux rows of the minute.
void flux_step(Run& r, const MinuteRecord& minute) {
    if (r.minute_consumers.update_flux) r.minute_consumers.update_flux(r, minute);
}

// Step 11: the real-time upload.
void upload_step(Run& r) {
    if (r.minute_consumers.upload) r.minute_consumers.upload(r);
}

// The minute step for the minute before the present one.
void minute_step(Run& r) {
    const detect::ClockMinute covered =
        detect::previous_minute(r.frame_time.hour, r.frame_time.minute);
    copy_star_image(r);
    collection_area_step(r);
    track_stars_step(r);
    lm_graph_step(r);
    const detect::LmMinuteLine line = minute_line(r, covered);
    history_line_step(r, line);
    self_test_minute(r, covered.hour, covered.minute);
    flux_step(r, MinuteRecord{covered.hour, covered.minute, r.stars.last.limit_mag, false});
    upload_step(r);
    r.flux.teff_s = 0;
}

} // namespace

bool allocate_star_monitor(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    r.stars.work.reset(new (std::nothrow) astro::StarTrackingWork());
    if (!r.stars.work ||
        !detect::allocate_star_images(r.stars.images, r.state.width, r.state.height) ||
        !detect::allocate_threshold_graph(r.stars.lm_graph, r.state.width)) {
        r.out.print("\nERROR: Could not allocate enough memory for internal buffers.\n");
        return false;
    }
    return true;
}

bool create_lm_history_file(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    const core::CivilDate& d = r.night.date;
    if (detect::create_lm_history(r.stars.history, r.base_directory, d.year, d.month, d.day,
                                  r.out)) {
        return true;
    }
    if (r.new_reference_file != nullptr) {
        std::fclose(r.new_reference_file);
        r.new_reference_file = nullptr;
        std::remove(r.new_reference_path);
    }
    return false;
}

void start_star_monitor(Run& r) {
    if (!monitoring(r)) return;
    StarMonitor& s = r.stars;
    detect::reset_star_images(s.images);
    s.last_minute = r.frame_time.minute;
    s.tracking = astro::StarTrackingState{};
    s.tracking.noise_level = r.reference_settings.noise_level;
    s.last = astro::StarTrackingResult{};
    // The sky map was built at start-up, moments ago: its date is the present one.
    s.map_year = r.frame_instant.year;
    s.map_month = r.frame_instant.month;
    s.map_day = r.frame_instant.day;
    detect::write_lm_header(s.history, r.frame_time.date.text_dotted);
}

void star_step(Run& r) {
    if (!monitoring(r) || r.detected.regions.regions > 0) return;
    StarMonitor& s = r.stars;
    const int row = s.images.next_row;
    detect::build_star_row(s.images, r.pipeline.mean_background.get(), r.pipeline.input_mask.get(),
                           r.detection.ring, s.tracking.noise_level, r.state.frame_counter);
    show_window_rows(r, 'A', row, row + 1);
    const int minute = r.frame_time.minute;
    if (r.state.frame_counter >= r.state.height && detect::minute_advanced(minute, s.last_minute))
        minute_step(r);
    if (minute != s.last_minute - 1 && !(minute == 59 && s.last_minute == 0))
        s.last_minute = minute;
}

void reopen_lm_history_after_meteor(Run& r) {
    if (r.config.EquatorialCoordinates != 1 || r.stars.history.path[0] == '\0') return;
    detect::reopen_lm_history(r.stars.history);
}

void last_minute_at_shut_down(Run& r) {
    if (!monitoring(r) || !(r.flux.teff_s > 0.0)) return;
    const detect::ClockMinute previous =
        detect::previous_minute(r.frame_time.hour, r.frame_time.minute);
    const detect::ClockMinute running = detect::next_minute(previous.hour, previous.minute);
    r.frame_time.seconds = 0.0f;
    const detect::LmMinuteLine line = minute_line(r, running);
    if (!detect::append_lm_line(r.stars.history, line)) {
        r.out.console_print("WARNING: Can't update lm file!\n");
    }
    self_test_minute(r, running.hour, running.minute);
    flux_step(r, MinuteRecord{running.hour, running.minute, r.stars.last.limit_mag, true});
    r.flux.teff_s = 0;
}

void close_star_monitor(Run& r) {
    detect::close_lm_history(r.stars.history);
}

} // namespace stelor::run
