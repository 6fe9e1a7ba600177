// Time of the reduction steps of one meteor: the trail fit of a long noisy track with outliers
// (the worst case repeats the fit for every dropped point), the shower association against a
// full table, and the shower list of a year's showers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "stelor/ephem/shower_list.h"
#include "stelor/meteor/great_circle_fit.h"
#include "stelor/meteor/shower_association.h"

namespace {

namespace mt = stelor::meteor;
namespace ep = stelor::ephem;

// Times three reduction steps on inputs prepared before the loops, so that generating tracks and
// reading the list from disk are not measured. The trail fit runs on synthetic tracks of three
// lengths, the association on one meteor against evenly spread radiants, and the list reading on
// text already in memory. Each pass repeats the same input.
constexpr double kPi = 3.141592653589793;

// The first three vectors are the input of the fit and the others receive its output. All must
// have one element per point, because the fit gets bare pointers and a single count.
struct Track {
    std::vector<float> t, ra, dec, fra, fdec;
    std::vector<std::int32_t> rejected;
};

// n points along the equator at 10 deg/s with 0.01 deg noise and every tenth point 1 deg off.
Track make_track(int n) {
    Track k;
    // The fixed seed gives the same noise in every run, so timings stay comparable.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (int i = 0; i < n; ++i) {
        k.t.push_back(static_cast<float>(20.0 + 0.04 * i));
        // The track is laid out in degrees and stored in hours: without noise, point 10 lies at 34
        // degrees, or 2.267 h.
        k.ra.push_back(static_cast<float>((30.0 + 0.4 * i + noise(rng)) / 15.0));
        // The outliers are points 5, 15, 25 and so on: one in a track of 10 points, five in 50 and
        // thirty in 301.
        k.dec.push_back(static_cast<float>(noise(rng) + (i % 10 == 5 ? 1.0 : 0.0)));
    }
    k.fra.resize(n);
    k.fdec.resize(n);
    k.rejected.resize(n);
    return k;
}

void BM_TrailFit(benchmark::State& state) {
    Track k = make_track(static_cast<int>(state.range(0)));
    // Holds pointers into the track's vectors, which must not be resized while it is in use.
    mt::TrailPoints p{static_cast<int>(k.t.size()), k.t.data(), k.ra.data(), k.dec.data()};
    mt::TrailFit fit;
    for (auto _ : state) {
        mt::trail_fit(p, 0.2, k.fra.data(), k.fdec.data(), k.rejected.data(), fit);
        benchmark::DoNotOptimize(fit);
    }
    state.counters["dropped"] = static_cast<double>(p.n - fit.used_points);
}
BENCHMARK(BM_TrailFit)->Arg(10)->Arg(50)->Arg(301);

void BM_AssociateFullTable(benchmark::State& state) {
    ep::ActiveShower showers[ep::max_active_showers];
    for (int i = 0; i < ep::max_active_showers; ++i) {
        std::snprintf(showers[i].code, sizeof showers[i].code, "S%02i", i);
        showers[i].ra_rad = static_cast<float>(i * 2 * kPi / ep::max_active_showers);
        showers[i].dec_rad = static_cast<float>((i % 5) * 0.3 - 0.3);
        showers[i].diameter_deg = 5;
        showers[i].velocity_km_s = 30 + i;
    }
    mt::MeteorForAssociation m;
    m.begin_ra_hours = 2.0;
    m.begin_dec_deg = 40.0;
    m.end_ra_hours = 2.5;
    m.end_dec_deg = 30.0;
    m.angular_velocity_deg_per_s = 15.0;
    m.hour = 1;
    mt::AssociationSettings s;
    s.lat_deg = 50.0;
    s.sidereal_time_0h_hours = 21.0;
    s.maximum_tilt_deg = 5.0;
    s.maximum_shift_deg = 5.0;
    for (auto _ : state) benchmark::DoNotOptimize(mt::associate_shower(m, s, showers, 24));
}
BENCHMARK(BM_AssociateFullTable);

void BM_ShippedShowerList(benchmark::State& state) {
    std::FILE* f = std::fopen(STELOR_SOURCE_DIR "/data/stelor.shw", "rb");
    std::string text;
    if (f != nullptr) {
        char buf[4096];
        // Appends exactly the bytes read, so a short last block adds no leftovers from the buffer.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    const ep::ShowerNight night = ep::make_shower_night({12, 12, 2025}, 22.0, false, 50.0, 10.0);
    static ep::ActiveShowerTable table;
    for (auto _ : state) {
        // The table is static and keeps its entries, so it is emptied before each reading;
        // otherwise the showers of earlier passes would still be counted.
        table.count = 0;
        ep::ShowerListReading r;
        r.table = &table;
        benchmark::DoNotOptimize(ep::take_shower_list_text(r, night, text.data(), text.size()));
    }
    state.counters["active"] = table.count;
}
BENCHMARK(BM_ShippedShowerList);

} // namespace

BENCHMARK_MAIN();
