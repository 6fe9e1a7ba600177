/*
 * Prepares the star charts once at the start of recognition and then draws each accepted meteor
 * that has at least two points. `start_meteor_plot` must have succeeded with sky coordinates
 * before `plot_meteor` does anything; the `ready` flag carries that from one to the other. Both
 * draw through the same set of chart views and differ only in the image that gets the copy of the
 * field chart.
 */
#include "stelor/run/meteor_plot_steps.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/astro/astro_constants.h"
#include "common/astro/meteor_plot.h"
#include "common/astro/star_catalog.h"
#include "stelor/meteor/shower_association.h"
#include "stelor/run/run.h"
#include "stelor/run/screen_steps.h"
#include "stelor/run/start_time.h"

namespace stelor::run {

namespace {

// The windows that show the charts: the field chart, the last meteor's and the whole-sky charts.
constexpr const char* chart_letters = "PLB123456789";

// The start passes the background chart as `copy`, a meteor the last meteor plot. The field chart
// and the whole-sky charts are the same images in both cases and are not cleared between meteors,
// so the night's meteors add up there.
astro::MeteorPlotCharts charts_of(Run& r, const core::GreyView& copy) {
    astro::MeteorPlotCharts c;
    c.field = r.plot.meteor_plot.view();
    c.field_copy = copy;
    for (int i = 0; i < astro::whole_sky_chart_count; ++i) c.sky[i] = r.tracing_plots[i].view();
    return c;
}

} // namespace

bool start_meteor_plot(Run& r) {
    // Having no sky coordinates or no plate is no error: the run goes on without charts and
    // `ready` stays false.
    if (r.config.EquatorialCoordinates != 1 || !r.plate) return true;
    MeteorPlotRun& p = r.plot;
    auto catalog = std::make_unique<astro::LoadedCatalog>();
    char message[300];
    if (!p.meteor_plot.allocate(r.state.width, r.state.height) ||
        !p.last_meteor_plot.allocate(r.state.width, r.state.height) ||
        !p.background_chart.allocate(r.state.width, r.state.height) ||
        !astro::read_catalog_file(r.catalog_path, *catalog, message, sizeof message)) {
        r.out.print("%s ERROR: Could not open star catalog 'kalibron.tyc' for read%s!\n",
                    r.frame_time.time_text, r.catalog_places);
        return false;
    }
    const config::TimeOfDay& end = r.config.RecognitionEndTime;
    double until_end = hours_until(end.hours, end.minutes, r.frame_time.hour, r.frame_time.minute,
                                   r.frame_time.seconds);
    astro::whole_sky_views(p.sky);
    p.field = astro::field_chart(r.plate->alpha0_rad, r.plate->delta0_rad, r.config.FrameSize,
                                 r.state.width, r.state.height,
                                 r.mapping.mode == astro::OperationMode::unguided,
                                 r.mapping.elapsed_sidereal_hours, until_end);
    // The array has room for max_active_showers entries, so the shower count must not exceed that.
    astro::PlotRadiant radiants[ephem::max_active_showers];
    for (int i = 0; i < r.showers.count; ++i) {
        radiants[i].ra_rad = r.showers.showers[i].ra_rad;
        radiants[i].dec_rad = r.showers.showers[i].dec_rad;
    }
    astro::draw_plot_background(charts_of(r, p.background_chart.view()), p.sky, p.field,
                                catalog->records, catalog->count, radiants, r.showers.count);
    // One byte per pixel; the cast comes first so that the product is formed in size_t.
    const std::size_t size = static_cast<std::size_t>(r.state.width) * r.state.height;
    std::memcpy(p.last_meteor_plot.view().pixels, p.meteor_plot.view().pixels, size);
    // Set only after the background is drawn and copied, since `plot_meteor` restores from it.
    p.ready = true;
    show_windows(r, chart_letters);
    return true;
}

void plot_meteor(Run& r, const detect::MeteorTrack& t) {
    MeteorPlotRun& p = r.plot;
    // A single point gives no separate begin and end to draw between.
    if (!p.ready || t.points < 2) return;
    const std::size_t size = static_cast<std::size_t>(r.state.width) * r.state.height;
    std::memcpy(p.last_meteor_plot.view().pixels, p.background_chart.view().pixels, size);
    const int n = t.points;
    astro::PlotMeteor m;
    m.begin_ra_rad = t.fitted_ra_hours[0] * astro::radians_per_hour;
    m.begin_dec_rad = t.fitted_dec_deg[0] * astro::radians_per_degree;
    m.end_ra_rad = t.fitted_ra_hours[n - 1] * astro::radians_per_hour;
    m.end_dec_rad = t.fitted_dec_deg[n - 1] * astro::radians_per_degree;
    m.angular_velocity_deg_s = t.angular_velocity_deg_s;
    // The clock time used here is that of the current frame, not the meteor's first time.
    m.sidereal_time_rad = meteor::meteor_sidereal_angle(
        r.frame_time.date.date, r.frame_time.hour, r.frame_time.minute, r.frame_time.seconds,
        r.plate->sidereal_time_0h_hours, r.plate->sidereal_time_0h_date);
    m.latitude_rad = r.plate->latitude_deg * astro::radians_per_degree;
    astro::draw_plot_meteor(charts_of(r, p.last_meteor_plot.view()), p.sky, p.field, m);
    show_windows(r, chart_letters);
}

} // namespace stelor::run
