// Cost of the night's schedule: reading the ephemeris files, the night's events and one rising
// and setting computation.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/astro/mean_obliquity.h"
#include "stelor/ephem/ephemeris_file.h"
#include "stelor/ephem/night_events.h"
#include "stelor/ephem/rise_set_positions.h"
#include "stelor/ephem/rise_transit_set.h"

namespace {

// Times three pieces of the schedule work, each in its own loop. The first reads the ephemeris
// files from STELOR_DATA_DIR again on every pass. The second reads them once before its loop, so
// that the night's events alone are timed, and the third needs no files. Messages go to a sink
// that drops them, which keeps printing out of the timings.
struct Quiet : core::MessageSink {
    void message(const char*) override {}
};

void BM_ReadEphemeris(benchmark::State& state) {
    auto terms = std::make_unique<stelor::ephem::EphemerisTerms>();
    Quiet q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stelor::ephem::read_ephemeris(STELOR_DATA_DIR, *terms, q));
    }
}
BENCHMARK(BM_ReadEphemeris);

void BM_ComputeNight(benchmark::State& state) {
    auto terms = std::make_unique<stelor::ephem::EphemerisTerms>();
    Quiet q;
    // SkipWithError does not leave the function, so the return is needed to keep compute_night
    // from running on unread terms.
    if (!stelor::ephem::read_ephemeris(STELOR_DATA_DIR, *terms, q)) {
        state.SkipWithError("ephemeris files missing");
        return;
    }
    stelor::ephem::NightSite site;
    site.longitude_deg = 13.4;
    site.latitude_deg = 52.5;
    site.ra_centre_hours = 20.0;
    site.dec_centre_deg = 40.0;
    stelor::ephem::NightEvents ev;
    for (auto _ : state) {
        // The two day numbers carry the hour as a fraction: 12.8333 is 20:00 on the 12th, 13.125
        // is 03:00 on the 13th.
        stelor::ephem::compute_night(2024, 8, 12.8333, 13.125, site, -12, *terms, ev);
        benchmark::DoNotOptimize(ev);
    }
}
BENCHMARK(BM_ComputeNight);

void BM_MoonRiseTransitSet(benchmark::State& state) {
    const double t0 = 0.246;
    const double eps = astro::mean_obliquity(t0);
    for (auto _ : state) {
        stelor::ephem::DayPositions p = stelor::ephem::moon_day_positions(t0, eps);
        stelor::ephem::RiseTransitSet r = stelor::ephem::rise_transit_set(
            t0, p.ra_rad[0], p.dec_rad[0], p.ra_rad[1], p.dec_rad[1], p.ra_rad[2], p.dec_rad[2],
            stelor::ephem::moon_standard_altitude_rad(384400.0), -0.23, 0.92);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MoonRiseTransitSet);

} // namespace
BENCHMARK_MAIN();
