// The run's side of the flux and the observing statistics: the collection area at start-up, the
// flux files and the statistics at the start of recognition, the observing-time account and the
// minute's flux rows in the frame loop, each meteor counted as it is recorded, and at shut-down
// the last minute, the summary in the log and the closing of the flux files.
#pragma once

#include "common/core/civil_time.h"
#include "stelor/flux/flux_night.h"
#include "stelor/meteor/observing_statistics.h"

namespace stelor::run {

struct Run;

// The observing-time account: seconds of recognition (neither initialising nor suspended),
// counted at every change of the clock's whole second, with the texts of the first and the last
// counted second ("yyyy/mm/dd hh:mm:ss"). The screen's clock panel shows it.
struct ObservingTime {
    double seconds = 0.0;
    int hours = 0;
    int minutes = 0;
    int second_count = 0; // 0..59 of the counter
    char start_text[32] = {};
    char end_text[32] = {};
    int last_clock_second = -1;
};

struct FluxRun {
    flux::FluxNight night;
    meteor::ObservingStatistics statistics;
    bool statistics_on = false; // with sky coordinates, from the start of recognition
    // The shower box: the leading showers, redrawn after every counted meteor.
    char shower_box[meteor::shower_box_line_count][meteor::shower_box_line_capacity] = {};
    int shower_box_count = 0;
    ObservingTime observing;
    double teff_s = 0.0;         // effective time of the running minute, seconds
    double cumulative_eca = 0.0; // km^2 h at magnitude 6.5 of the plate's corrected area
    double limiting_mag = 0.0;   // of the last minute; 0 while there is no estimate
    bool model_updated = false;  // the minute model has run at least once
};

// Start-up step 9: the collection area of the plate into the plate record and the ScaleGrid,
// logged. False (logged) when the field looks below the horizon or memory is short.
bool start_collection_area(Run& r);

// Start-up step 25: the flux files of the night's showers and the sporadics. False (logged; the
// new reference star file is closed and removed) when a file cannot be written.
bool start_flux_files(Run& r);

// Start of recognition: the statistics table and the observing values of the night, and the
// flux steps of the minute step (the collection area, the rows, the upload) connected.
void start_flux_statistics(Run& r);

// The panel's account (frame loop step 6): one second of observing time, and of the running
// minute's Teff, at every change of the clock's second while recognising.
void observing_time_step(Run& r);

// Minute step 2: the collection area model for the present time.
void minute_collection_area_update(Run& r);

// Minute step 10: the flux for the minute hour:minute that ended, with the limiting magnitude of
// the minute (0: unknown): the minute's ECA, the rows, Teff <- 0.
void minute_flux_update(Run& r, int hour, int minute, double limiting_mag);

// Minute step 11: the real-time upload's step (with RealTimeFluxUpload), by the parity of the
// current minute.
void minute_upload_step(Run& r);

// Record step 8: a meteor counted under its shower ("UNK" for one point) with its brightest
// magnitude, in the statistics and the flux record of its shower.
void count_flux_meteor(Run& r, const char* code, float brightest_mag);

// Shut-down step 5: the rows of the running minute hour:minute with its observing time so far and
// the last limiting magnitude; its ECA counts only with an estimate, as every minute's does.
void flux_last_minute(Run& r, int hour, int minute, double limiting_mag);

// Shut-down step 6: the observing statistics in the log.
void write_observing_statistics(Run& r);

// Shut-down step 7: the closing line of every flux file.
void finish_flux(Run& r);

} // namespace stelor::run
