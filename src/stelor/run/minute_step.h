// The star monitoring of the night (with equatorial coordinates): one row of the star image per
// frame, and once a minute the minute step: star tracking, the limiting magnitude, its history
// line and graph, the effective collection area, then the flux and the upload of the minute.
#pragma once

#include <functional>
#include <memory>

#include "common/astro/star_tracking.h"
#include "stelor/detect/lm_history.h"
#include "stelor/detect/star_row.h"
#include "stelor/detect/threshold_history.h"

namespace stelor::run {

struct Run;

// One minute as the flux subsystem gets it.
struct MinuteRecord {
    int hour = 0; // the minute covered
    int minute = 0;
    double lm = 0;              // limiting magnitude, 0 without an estimate
    bool last_of_night = false; // the running minute at shut-down
};

// The steps of the minute that other subsystems carry out; a consumer left empty is skipped.
// They run in this order within the minute step: the collection area for the present time (before
// star tracking), the flux rows of the minute (which take the minute's effective time and set it
// back to 0), the upload step. At shut-down the running minute goes to update_flux alone.
struct MinuteConsumers {
    std::function<void(Run&)> update_collection_area;
    std::function<void(Run&, const MinuteRecord&)> update_flux;
    std::function<void(Run&)> upload;
};

// What the star monitoring keeps through the night. The effective time of the running minute
// (Teff) is the flux's account of observing time (FluxRun::teff_s).
struct StarMonitor {
    detect::StarImages images;
    astro::StarTrackingState tracking;
    std::unique_ptr<astro::StarTrackingWork> work;
    astro::StarTrackingResult last; // the last minute's results
    detect::ThresholdGraph lm_graph;
    detect::LmHistoryFile history;
    int last_minute = 0;
    int map_year = 0, map_month = 0, map_day = 0; // the date of the sky map's instant
};

// Start-up: the star buffers, the tracking lists and the graph (with equatorial coordinates).
// False, after its message, when memory is short.
bool allocate_star_monitor(Run& r);

// Start-up: the night's limiting magnitude history file in the night's directory. False after its
// message; the new reference star file is then closed and removed again.
bool create_lm_history_file(Run& r);

// The start of recognition: the star row starts at 0, the last minute at the present one (so that
// a start in minute 59 is not folded into the next minute), the star detection threshold at the
// reference star file's NoiseLevel; a new history file gets its header.
void start_star_monitor(Run& r);

// Loop step: with equatorial coordinates and no region of interest in the previous frame, the
// frame's star row and, when the minute has advanced after the first H frames, the minute step.
void star_step(Run& r);

// After a saved meteor: the history file is closed and opened again for appending.
void reopen_lm_history_after_meteor(Run& r);

// Shut-down: the running minute's line (when it has effective time) and its flux rows.
void last_minute_at_shut_down(Run& r);

// Shut-down: the history file is closed.
void close_star_monitor(Run& r);

} // namespace stelor::run
