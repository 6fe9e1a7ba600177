// The run's meteor plot: the field chart (window P), the last meteor plot (L), the background
// chart and the nine whole-sky charts (the backward tracing plots, B and 1..9).
#pragma once

#include "common/astro/chart_projection.h"
#include "common/platform/image_buffer.h"
#include "stelor/detect/meteor_track.h"

namespace stelor::run {

struct Run;

struct MeteorPlotRun {
    platform::ImageBuffer meteor_plot;      // every meteor of the night
    platform::ImageBuffer last_meteor_plot; // the background and the latest meteor
    platform::ImageBuffer background_chart; // stars and radiants only
    astro::ChartView sky[astro::whole_sky_chart_count];
    astro::FieldChart field;
    bool ready = false;
};

// Start of recognition with sky coordinates: allocates the charts, reads the star catalog and
// draws the background into the background chart, the meteor plot and the nine charts; the
// meteor plot is copied into the last meteor plot. False, with "%s ERROR: Could not open star
// catalog 'kalibron.tyc' for read!\n" logged, when the catalog cannot be read.
bool start_meteor_plot(Run& r);

// An accepted meteor with sky positions: the last meteor plot starts again from the background,
// then the meteor is drawn (its sidereal time by the meteor reduction's rule).
void plot_meteor(Run& r, const detect::MeteorTrack& t);

} // namespace stelor::run
