// Costs of the flux: the collection area of a PAL field at start-up (five sky mappings per
// pixel), and the minute model for 24 showers and the six sporadic sources over the cell table.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/astro/local_sidereal_time.h"
#include "stelor/flux/collection_area.h"
#include "stelor/flux/flux_records.h"
#include "stelor/flux/sky_camera.h"

namespace {

// Times the flux work for one fixed camera, whose sidereal time is worked out for 12 August 2020.
// Both benchmarks take their plate from this description and start the collection grid from it.
// The first repeats that start in its loop. The second does it once, fills a shower table, starts
// the flux table from both and then times the model update alone.
flux_test::SkyCamera camera() {
    flux_test::SkyCamera cam;
    cam.lat_deg = 48.1;
    cam.alt_deg = 45.0;
    cam.az_deg = 90.0;
    cam.fov_deg = 30.0;
    cam.lst_hours = astro::local_sidereal_time_0h(12, 8, 2020, 11.6);
    return cam;
}

void BM_CollectionAreaStart(benchmark::State& s) {
    auto plate = camera().plate(11.6);
    astro::MappingState mapping;
    stelor::flux::CollectionInput input;
    for (auto _ : s) {
        // Grid and totals are built anew on every pass, so each start begins from their default
        // state; the plate and the mapping state are kept across passes.
        stelor::flux::CollectionGrid grid;
        stelor::flux::CollectionTotals totals;
        benchmark::DoNotOptimize(
            stelor::flux::start_collection_area(*plate, mapping, 2020, 8, 12, input, grid, totals));
    }
}
BENCHMARK(BM_CollectionAreaStart)->Unit(benchmark::kMillisecond);

void BM_MinuteModel24Showers(benchmark::State& s) {
    const flux_test::SkyCamera cam = camera();
    auto plate = cam.plate(11.6);
    astro::MappingState mapping;
    stelor::flux::CollectionInput input;
    stelor::flux::CollectionGrid grid;
    stelor::flux::CollectionTotals totals;
    stelor::flux::start_collection_area(*plate, mapping, 2020, 8, 12, input, grid, totals);
    stelor::ephem::ActiveShowerTable showers;
    for (int i = 0; i < stelor::ephem::max_active_showers; ++i) {
        // The index also raises the count, so the table ends up full. With 24 showers the right
        // ascensions run from 0 to 5.98 rad, just short of a full circle, and the declinations
        // from 0.9 down to -0.25 rad.
        stelor::ephem::ActiveShower& sh = showers.showers[showers.count++];
        std::snprintf(sh.code, sizeof sh.code, "S%02i", i);
        sh.ra_rad = static_cast<float>(i * 0.26);
        sh.dec_rad = static_cast<float>(0.9 - i * 0.05);
        sh.velocity_km_s = 20 + 2 * i;
        sh.population_index = 2.5f;
    }
    static stelor::flux::FluxTable table;
    stelor::flux::start_flux_table(table, showers, 140.0, 0.2);
    stelor::flux::FluxSettings settings;
    double lst = cam.lst_hours;
    for (auto _ : s) {
        stelor::flux::update_flux_model(table, grid, settings, lst);
        benchmark::DoNotOptimize(table.records[0].area_km2);
        // Each pass is one minute later, so the model gets a new sidereal time every time; 60
        // passes move the sky by one hour.
        lst += 1.0 / 60.0;
    }
}
BENCHMARK(BM_MinuteModel24Showers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
