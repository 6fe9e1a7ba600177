// The flux of the night as the run drives it: the cell grid of the field, the model settings,
// the flux records and their files. The minute step of the frame loop calls the model for the
// present time and then writes the rows of the minute that ended.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"
#include "stelor/ephem/active_showers.h"
#include "stelor/flux/collection_area.h"
#include "stelor/flux/flux_files.h"
#include "stelor/flux/flux_model.h"
#include "stelor/flux/flux_records.h"

namespace stelor::flux {

struct FluxNight {
    CollectionGrid grid;
    FluxSettings settings;
    FluxTable table;
    FluxFiles files;
    FluxDate date;
    bool open = false; // the files exist: rows are written
};

// Starts the night's records from the active showers, with the sporadic sources placed by the
// Sun's longitude at 0:00 UT of the calendar date `sky_date` (the observing date), and creates or
// continues their files, named and headed by the night's date `date`, in `directory`. False with
// the message in `error`.
bool start_flux_night(FluxNight& night, const ephem::ActiveShowerTable& showers,
                      const char* directory, FluxDate date, FluxDate sky_date,
                      core::MessageSink& log, char* error, std::size_t error_size);

// The minute model at the clock time hour:minute (UT) of the calendar date year-month-day.
void update_flux_night(FluxNight& night, int year, int month, int day, int hour, int minute);

// The rows of the minute that ended: closes its ECA, appends the rows and clears the meteors.
void write_flux_minute(FluxNight& night, const FluxRowTime& row, core::MessageSink& console);

// Closes every file with its separator line.
void finish_flux_night(FluxNight& night, core::MessageSink& console);

} // namespace stelor::flux
