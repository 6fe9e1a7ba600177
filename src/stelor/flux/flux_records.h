// The flux records of the night: one per active shower and one for the sporadic background, each
// with its radiant, the model values of the current minute, the meteors of the running minute
// and the effective collection area written so far.
#pragma once

#include "stelor/ephem/active_showers.h"
#include "stelor/flux/flux_model.h"
#include "stelor/flux/sporadic_sources.h"

namespace stelor::flux {

inline constexpr int max_row_magnitudes = 60;
inline constexpr int max_flux_records = ephem::max_active_showers + 1;

struct FluxRecord {
    char code[4] = {};
    char name[256] = {};
    bool sporadic = false;
    double ra_rad = 0.0; // radiant for the night (showers)
    double dec_rad = 0.0;
    int velocity_km_s = 0;
    double population_index = 3.0;
    // The model of the current minute.
    double alt_deg = 0.0;
    double mean_distance_deg = 0.0;
    double mean_velocity_deg_s = 0.0;
    double height_km = 0.0;
    double mean_loss_mag = 0.0;
    double area_km2 = 0.0;
    // The meteors of the running minute: every one is counted, the first 60 magnitudes listed.
    int meteor_count = 0;
    int magnitude_count = 0;
    float magnitudes[max_row_magnitudes] = {};
    double last_eca = 0.0;       // km^2 h of the last row
    double cumulative_eca = 0.0; // km^2 h of the night
};

struct FluxTable {
    FluxRecord records[max_flux_records];
    int count = 0; // the showers in table order, then the sporadic record
    PlacedSource sources[sporadic_source_count];
};

// Fills the table from the night's active showers and places the sporadic sources with the
// Sun's longitude at the reference instant (t: Julian centuries since J2000.0 there).
void start_flux_table(FluxTable& table, const ephem::ActiveShowerTable& showers,
                      double sun_longitude_deg, double t);

// The sporadic record (the last one).
FluxRecord& sporadic_record(FluxTable& table);
const FluxRecord& sporadic_record(const FluxTable& table);

// The record with this code, or the sporadic record when none has it.
FluxRecord& flux_record(FluxTable& table, const char* code);
const FluxRecord& flux_record(const FluxTable& table, const char* code);

// Counts a meteor of the running minute into the record with that code (the sporadic record
// when none has it); its magnitude is listed while fewer than 60 are.
void add_flux_magnitude(FluxTable& table, const char* code, float magnitude);

// The cumulative effective collection area (km^2 h) of the record with that code.
double shower_collection_area(const FluxTable& table, const char* code);

// The minute model for every record at the local sidereal time lst_hours. The sporadic record
// takes the weighted means of its sources' altitude, height, distance, velocity and loss, and
// the weighted sum of the areas of the sources at or above -8 deg.
void update_flux_model(FluxTable& table, const CollectionGrid& grid, const FluxSettings& settings,
                       double lst_hours);

// Closes the running minute of every record: its ECA (minute_eca with the record's population
// index) is stored and added to the cumulative value. The meteor counts stay for the row.
void close_flux_minute(FluxTable& table, double teff_s, double lm);

// Starts the next minute: no meteors.
void clear_minute_meteors(FluxTable& table);

} // namespace stelor::flux
