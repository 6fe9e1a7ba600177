/*
 * Keeps the night's records in one table, showers first and the sporadic record last, a position
 * that lookups and loops rely on. start_flux_table fills it; after that, meteors are counted in as
 * they come and update_flux_model overwrites the model values. close_flux_minute turns the latest
 * area into the minute's ECA, and clear_minute_meteors then empties the counts while the
 * cumulative ECA goes on growing.
 */
#include "stelor/flux/flux_records.h"

#include <cstdio>
#include <cstring>

#include "common/astro/astro_constants.h"

namespace stelor::flux {

namespace {

// Falls back to the last record, the sporadic one. An empty table gives -1, so the count has to be
// checked before the result is used as an index.
int find_record(const FluxTable& table, const char* code) {
    for (int i = 0; i < table.count; ++i) {
        if (std::strcmp(table.records[i].code, code) == 0) return i;
    }
    return table.count - 1;
}

} // namespace

void start_flux_table(FluxTable& table, const ephem::ActiveShowerTable& showers,
                      double sun_longitude_deg, double t) {
    table.count = 0;
    // The cap leaves one free record for the sporadics, since the table holds max_active_showers +
    // 1.
    const int n =
        showers.count < ephem::max_active_showers ? showers.count : ephem::max_active_showers;
    for (int i = 0; i < n; ++i) {
        const ephem::ActiveShower& s = showers.showers[i];
        FluxRecord& r = table.records[table.count++];
        // Resets whatever an earlier night left, above all the cumulative ECA.
        r = FluxRecord{};
        std::snprintf(r.code, sizeof r.code, "%s", s.code);
        std::snprintf(r.name, sizeof r.name, "%s", s.name);
        r.ra_rad = s.ra_rad;
        r.dec_rad = s.dec_rad;
        r.velocity_km_s = s.velocity_km_s;
        r.population_index = s.population_index;
    }
    FluxRecord& spo = table.records[table.count++];
    spo = FluxRecord{};
    std::snprintf(spo.code, sizeof spo.code, "SPO");
    std::snprintf(spo.name, sizeof spo.name, "Sporadics");
    spo.sporadic = true;
    spo.population_index = 3.0;
    place_sporadic_sources(sun_longitude_deg, t, table.sources);
}

FluxRecord& sporadic_record(FluxTable& table) {
    return table.records[table.count - 1];
}

const FluxRecord& sporadic_record(const FluxTable& table) {
    return table.records[table.count - 1];
}

FluxRecord& flux_record(FluxTable& table, const char* code) {
    return table.records[find_record(table, code)];
}

const FluxRecord& flux_record(const FluxTable& table, const char* code) {
    return table.records[find_record(table, code)];
}

void add_flux_magnitude(FluxTable& table, const char* code, float magnitude) {
    if (table.count == 0) return;
    FluxRecord& r = flux_record(table, code);
    // The 61st meteor of a minute still raises meteor_count, but its magnitude is dropped.
    if (r.magnitude_count < max_row_magnitudes) r.magnitudes[r.magnitude_count++] = magnitude;
    ++r.meteor_count;
}

double shower_collection_area(const FluxTable& table, const char* code) {
    if (table.count == 0) return 0.0;
    return flux_record(table, code).cumulative_eca;
}

void update_flux_model(FluxTable& table, const CollectionGrid& grid, const FluxSettings& settings,
                       double lst_hours) {
    if (table.count == 0) return;
    // Stops before the last record, which has no single radiant and is mixed from its sources
    // below.
    for (int i = 0; i + 1 < table.count; ++i) {
        FluxRecord& r = table.records[i];
        RadiantArea a = radiant_area(grid, settings, r.ra_rad, r.dec_rad, r.velocity_km_s,
                                     r.population_index, lst_hours);
        r.alt_deg = a.alt_deg;
        r.height_km = a.height_km;
        r.mean_distance_deg = a.mean_distance_deg;
        r.mean_velocity_deg_s = a.mean_velocity_deg_s;
        r.mean_loss_mag = a.mean_loss_mag;
        r.area_km2 = a.area_km2;
    }
    FluxRecord& spo = sporadic_record(table);
    const double total_weight = sporadic_weight_sum();
    // The sums below add to these fields, so the previous minute's values must go first.
    spo.alt_deg = spo.height_km = spo.mean_distance_deg = 0.0;
    spo.mean_velocity_deg_s = spo.mean_loss_mag = spo.area_km2 = 0.0;
    for (int k = 0; k < sporadic_source_count; ++k) {
        const SporadicSource& s = sporadic_sources[k];
        RadiantArea a =
            radiant_area(grid, settings, table.sources[k].ra_rad, table.sources[k].dec_rad,
                         s.velocity_km_s, s.population_index, lst_hours);
        // Means use normalised shares, while the area uses the raw weight. With weights 1 and 3
        // the shares are 0.25 and 0.75, but areas of 100 and 200 add up to 700. A source below -8
        // degrees still puts its altitude into the mean and adds 0 to the others.
        const double share = s.weight / total_weight;
        spo.alt_deg += share * a.alt_deg;
        spo.height_km += share * a.height_km;
        spo.mean_distance_deg += share * a.mean_distance_deg;
        spo.mean_velocity_deg_s += share * a.mean_velocity_deg_s;
        spo.mean_loss_mag += share * a.mean_loss_mag;
        if (a.counted) spo.area_km2 += s.weight * a.area_km2;
    }
}

void close_flux_minute(FluxTable& table, double teff_s, double lm) {
    for (int i = 0; i < table.count; ++i) {
        FluxRecord& r = table.records[i];
        // Without a limiting magnitude (lm <= 0) the ECA is 0, so such a minute leaves the
        // cumulative value unchanged.
        r.last_eca = minute_eca(teff_s, lm, r.area_km2, r.sporadic ? 3.0 : r.population_index);
        r.cumulative_eca += r.last_eca;
    }
}

void clear_minute_meteors(FluxTable& table) {
    for (int i = 0; i < table.count; ++i) {
        // Resetting the counts is enough: old magnitudes stay in the array, but readers stop at
        // magnitude_count.
        table.records[i].meteor_count = 0;
        table.records[i].magnitude_count = 0;
    }
}

} // namespace stelor::flux
