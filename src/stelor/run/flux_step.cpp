/*
 * Runs the flux side of a night: collection area, flux files, shower statistics and effective
 * observing time, with the shared state in r.flux. The start functions prepare it, and
 * start_flux_statistics hooks the minute functions into r.minute_consumers. Through the night
 * observing_time_step gathers seconds in teff_s; the flux minute functions turn them into
 * collection area, write the rows and set teff_s back to zero. Meteors are counted separately by
 * count_flux_meteor. Unless EquatorialCoordinates is 1 the flux work is skipped, while observing
 * time is still counted.
 */
#include "stelor/run/flux_step.h"

#include <cstdio>

#include "stelor/ephem/solar_longitude.h"
#include "stelor/run/run.h"

namespace stelor::run {

namespace {

// The flux records as the statistics see them.
class FluxRecordsView final : public meteor::ShowerFluxRecords {
  public:
    // Holds only a reference, so the table must outlive the view; the callers here make a view on
    // the stack for one call.
    explicit FluxRecordsView(flux::FluxTable& table) : table_(table) {}
    void add_flux_magnitude(const char* code, float magnitude) override {
        flux::add_flux_magnitude(table_, code, magnitude);
    }
    double shower_collection_area(const char* code) const override {
        return flux::shower_collection_area(table_, code);
    }

  private:
    flux::FluxTable& table_;
};

// Console warnings of the flux files.
class ConsoleSink final : public core::MessageSink {
  public:
    explicit ConsoleSink(output::MessageOutput& out) : out_(out) {}
    // The text goes through "%s" so that a percent sign in it, for instance from a path, is not
    // read as a format.
    void message(const char* text) override { out_.console_print("%s", text); }

  private:
    output::MessageOutput& out_;
};

bool sky(const Run& r) {
    return r.config.EquatorialCoordinates == 1;
}

// The calendar date (UT) of the clock time hour:minute: the frame's date, the day before for a
// minute before a midnight that has passed since (the row of 23:59 written at 00:00).
core::CivilDate calendar_date(const Run& r, int hour, int minute) {
    const int now_s = r.frame_time.hour * 3600 + r.frame_time.minute * 60;
    return time::date_of_time_of_day(r.frame_time.date, now_s, hour * 3600 + minute * 60).date;
}

// The running minute's rows with the effective time so far.
void write_rows(Run& r, int hour, int minute, double solar_longitude) {
    // Takes teff_s and limiting_mag from r.flux, so callers must set the magnitude before this
    // call and clear the time only after it.
    ConsoleSink console(r.out);
    flux::FluxRowTime row{hour, minute, solar_longitude, r.flux.teff_s, r.flux.limiting_mag};
    flux::write_flux_minute(r.flux.night, row, console);
}

void update_model(Run& r) {
    const core::CivilDate& d = r.frame_time.date.date;
    flux::update_flux_night(r.flux.night, d.year, d.month, d.day, r.frame_time.hour,
                            r.frame_time.minute);
    // Tells the flux minute functions that the model is already up to date, so that they do not
    // update it a second time.
    r.flux.model_updated = true;
}

void refresh_shower_box(Run& r) {
    r.flux.shower_box_count = meteor::shower_box_lines(r.flux.statistics, r.flux.shower_box);
}

// One second of observing time.
void count_second(Run& r) {
    // Two counts run side by side: seconds is the plain total, while second_count, minutes and
    // hours carry over. After 3725 counted seconds the total is 3725 and the others read 5, 2 and
    // 1.
    ObservingTime& t = r.flux.observing;
    t.seconds += 1.0;
    r.flux.teff_s += 1.0;
    if (++t.second_count == 60) {
        t.second_count = 0;
        if (++t.minutes == 60) {
            t.minutes = 0;
            ++t.hours;
        }
    }
    char text[sizeof t.end_text];
    std::snprintf(text, sizeof text, "%s %s", r.frame_time.date.text_slashed,
                  r.frame_time.time_text);
    // Written only while empty, so it keeps the first counted second; end_text is overwritten by
    // each later one.
    if (t.start_text[0] == '\0') std::snprintf(t.start_text, sizeof t.start_text, "%s", text);
    std::snprintf(t.end_text, sizeof t.end_text, "%s", text);
}

} // namespace

// Returns true without sky coordinates, as there is nothing to prepare and the run may go on.
// False means that an error was printed.
bool start_collection_area(Run& r) {
    if (!sky(r)) return true;
    flux::CollectionInput input;
    input.width = r.state.width;
    input.height = r.state.height;
    input.ntsc = r.config.VideoSignalType == config::signal_ntsc;
    input.input_mask = r.pipeline.input_mask.get();
    flux::FluxNight& n = r.flux.night;
    flux::CollectionTotals totals;
    // The cells are mapped at 0:00 UT of the plate's reference date; the minute model turns them
    // on with the sidereal time elapsed since.
    const flux::CollectionStatus status = flux::start_collection_area(
        *r.plate, r.mapping, r.mapping.reference_year, r.mapping.reference_month,
        r.mapping.reference_day, input, n.grid, totals);
    if (status == flux::CollectionStatus::no_memory) {
        r.out.print("ERROR: Could not allocate enough memory for internal buffers!\n");
        return false;
    }
    if (status == flux::CollectionStatus::below_horizon) {
        r.out.print("ERROR: A part of the active field of view points below the horizon!\n");
        r.out.print("       You may need an input mask to restrict the active field of view.\n");
        return false;
    }
    detect::ScaleGrid& scale = r.detection.scale;
    // One running index serves both grids, so cells correspond only while both have the same
    // number of columns. The double bound keeps the copy inside the smaller grid. The factors come
    // from the call above, so this must follow it.
    for (int i = 0; i < scale.cells_x * scale.cells_y && i < n.grid.cells_x * n.grid.cells_y; ++i)
        scale.factors[i] = n.grid.distance_factor[i];
    n.settings.interlaced = r.config.InterlacedVideo == 1;
    // A diameter of zero or less counts as not given and is replaced by 2.0.
    n.settings.min_star_diameter_px = r.reference_settings.min_star_diameter_px > 0.0f
                                          ? r.reference_settings.min_star_diameter_px
                                          : 2.0;
    n.settings.minimum_velocity_deg_s = r.config.MinimumMeteorVelocity;
    n.settings.maximum_velocity_deg_s = r.config.MaximumMeteorVelocity;
    r.out.print("Total collection area: %.0f deg^2 / %.0f km^2 @ %i km alt\n",
                totals.field_area_deg2, totals.collection_area_km2, flux::reference_layer_km);
    r.out.print("Corrected total collection area: %.0f km^2\n\n",
                totals.corrected_collection_area_km2);
    return true;
}

bool start_flux_files(Run& r) {
    if (!sky(r)) return true;
    r.out.print("Creating meteor shower flux files ... ");
    const core::CivilDate& d = r.night.date;
    // From here on the name sky means the frame's date and hides the function sky() used above.
    // The night's date and the frame's date are passed separately because they can differ after
    // midnight.
    const core::CivilDate& sky = r.frame_time.date.date;
    char error[400] = {};
    if (!flux::start_flux_night(
            r.flux.night, r.showers, r.base_directory, flux::FluxDate{d.year, d.month, d.day},
            flux::FluxDate{sky.year, sky.month, sky.day}, r.out, error, sizeof error)) {
        r.out.print("\n%s\n", error);
        // A failed start takes back the reference file made for this run. It is closed before it
        // is removed, and the pointer is cleared so that it cannot be closed twice.
        if (r.new_reference_file != nullptr) {
            std::fclose(r.new_reference_file);
            r.new_reference_file = nullptr;
            std::remove(r.new_reference_path);
        }
        return false;
    }
    r.out.print("ok!\n");
    return true;
}

void start_flux_statistics(Run& r) {
    // Both sums are cleared before the sky test, since observing_time_step adds to teff_s in
    // either case.
    r.flux.teff_s = 0.0;
    r.flux.cumulative_eca = 0.0;
    if (!sky(r)) return;
    r.minute_consumers.update_collection_area = minute_collection_area_update;
    // The night's last record goes to flux_last_minute, which dates the row by the record's own
    // minute; the others take the regular path.
    r.minute_consumers.update_flux = [](Run& run, const MinuteRecord& m) {
        if (m.last_of_night)
            flux_last_minute(run, m.hour, m.minute, m.lm);
        else
            minute_flux_update(run, m.hour, m.minute, m.lm);
    };
    r.minute_consumers.upload = minute_upload_step;
    meteor::build_statistics(r.flux.statistics, r.showers, r.config.MinimumFrameCount == 1);
    // Set only after the statistics are built: count_flux_meteor ignores meteors until then.
    r.flux.statistics_on = true;
    refresh_shower_box(r);
}

void minute_collection_area_update(Run& r) {
    update_model(r);
}

void minute_flux_update(Run& r, int hour, int minute, double limiting_mag) {
    FluxRun& f = r.flux;
    f.limiting_mag = limiting_mag;
    if (!f.model_updated) update_model(r);
    // Must come before teff_s is cleared below, as the minute's area is worked out from that time.
    f.cumulative_eca +=
        flux::minute_eca(f.teff_s, limiting_mag, r.plate->corrected_collection_area_km2, 3.0);
    const core::CivilDate& d = r.frame_time.date.date;
    double lambda =
        ephem::solar_longitude(d.year, d.month, d.day, r.frame_time.hour, r.frame_time.minute) -
        0.0007;
    // The subtraction can take a value just above 0 below it: 0.0002 - 0.0007 = -0.0005 becomes
    // 359.9995.
    if (lambda < 0.0) lambda += 360.0;
    write_rows(r, hour, minute, lambda);
    f.teff_s = 0.0;
}

void minute_upload_step(Run& r) {
    // The upload's step follows the minute's rows; its parity is that of the current minute.
    if (r.config.RealTimeFluxUpload == 1) {
        flux::flux_upload_minute(r.upload, r.frame_time.minute, r.frame_time.time_text, r.out);
    }
}

// Counts changes of the clock's second, not elapsed time, so it has to be called at least once a
// second: a jump from 12 to 15 adds one second only.
void observing_time_step(Run& r) {
    FluxRun& f = r.flux;
    const int second = r.clock->local_time().second;
    if (second != f.observing.last_clock_second) {
        const bool counting = !r.pipeline.initialising && !suspended(r.state);
        // A negative last_clock_second marks the first call, which only notes the second.
        // Initialising and suspended time is not counted.
        if (f.observing.last_clock_second >= 0 && counting) count_second(r);
        // Noted also while not counting, so that a second that began during a pause is not added
        // when the pause ends.
        f.observing.last_clock_second = second;
    }
}

void count_flux_meteor(Run& r, const char* code, float brightest_mag) {
    if (!r.flux.statistics_on) return;
    FluxRecordsView view(r.flux.night.table);
    meteor::count_meteor(r.flux.statistics, code, brightest_mag, &view);
    refresh_shower_box(r);
}

void flux_last_minute(Run& r, int hour, int minute, double limiting_mag) {
    FluxRun& f = r.flux;
    // The negated test also turns away a NaN. After a minute that was already written teff_s is 0,
    // so no second row is written for it.
    if (!sky(r) || !(f.teff_s > 0.0)) return;
    // The running minute, with the effective time it has; without an estimate it adds no area.
    f.limiting_mag = limiting_mag;
    f.cumulative_eca +=
        flux::minute_eca(f.teff_s, limiting_mag, r.plate->corrected_collection_area_km2, 3.0);
    if (!f.model_updated) update_model(r);
    // By now the frame time may have passed midnight, so the longitude is taken for the row's own
    // date and minute: a 23:59 row written at 00:00 gets the day before.
    const core::CivilDate d = calendar_date(r, hour, minute);
    write_rows(r, hour, minute, ephem::solar_longitude(d.year, d.month, d.day, hour, minute));
    f.teff_s = 0.0;
}

void write_observing_statistics(Run& r) {
    FluxRun& f = r.flux;
    meteor::ObservingSummary s;
    s.start_text = f.observing.start_text;
    s.end_text = f.observing.end_text;
    s.hours = f.observing.hours;
    s.minutes = f.observing.minutes;
    // This is the remainder below a minute, which goes with hours and minutes, not the running
    // total in observing.seconds.
    s.seconds = f.observing.second_count;
    s.collection_area_km2h = f.cumulative_eca;
    // Stays false when the statistics were never started, even with sky coordinates set.
    s.sky_coordinates = sky(r) && f.statistics_on;
    s.active_showers = r.showers.count;
    FluxRecordsView view(f.night.table);
    meteor::write_summary(f.statistics, s, &view, r.out);
}

void finish_flux(Run& r) {
    ConsoleSink console(r.out);
    flux::finish_flux_night(r.flux.night, console);
}

} // namespace stelor::run
