// Cost of the sky map and of the field star services on the built catalog, for a PAL frame with
// a 30-degree vertical field of view.
#include "common/astro/field_stars.h"

#include "common/astro/gnomonic_plate.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Loads the catalog and builds a sky map once, then shares both between the nearest pixel and
// field star benchmarks. The read and the map build are also timed on their own, with local
// objects that leave the shared ones untouched. The map is attempted only after a successful read,
// so the success flag covers both steps.
struct Setup {
    astro_test::GnomonicPlate plate;
    std::unique_ptr<astro::LoadedCatalog> catalog = std::make_unique<astro::LoadedCatalog>();
    astro::SkyMap map;
    bool ok = false;

    Setup() {
        char message[260];
        ok = astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", *catalog, message,
                                      sizeof message) &&
             astro::build_sky_map(plate.width, plate.height, plate.mapping(), 22, 0, 0, map);
    }
};

// The static is built on the first call, which the benchmarks make before their timed loops, so
// loading is not measured. Later calls return the same object, and a change made through the
// reference is seen by every later user.
Setup& setup() {
    static Setup s;
    return s;
}

void BM_ReadCatalog(benchmark::State& state) {
    // One catalog object takes every read, so its allocation stays out of the time.
    auto catalog = std::make_unique<astro::LoadedCatalog>();
    char message[260];
    for (auto _ : state) {
        benchmark::DoNotOptimize(astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", *catalog,
                                                          message, sizeof message));
    }
}
BENCHMARK(BM_ReadCatalog)->Unit(benchmark::kMillisecond);

void BM_BuildSkyMap(benchmark::State& state) {
    const astro_test::GnomonicPlate plate;
    astro::SkyMap map;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            astro::build_sky_map(plate.width, plate.height, plate.mapping(), 22, 0, 0, map));
    }
}
BENCHMARK(BM_BuildSkyMap)->Unit(benchmark::kMillisecond);

void BM_NearestPixel(benchmark::State& state) {
    Setup& s = setup();
    // The target is worked out once, which leaves only the search in the loop.
    const astro::SkyTarget target = astro_test::target_of(s.plate.sky(37.3, 251.8));
    for (auto _ : state) benchmark::DoNotOptimize(astro::find_nearest_pixel(s.map, target));
}
BENCHMARK(BM_NearestPixel);

void BM_ListFieldStars(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("catalog or map missing");
        return;
    }
    auto list = std::make_unique<astro::FieldStarList>();
    astro::FieldStarQuery query;
    query.field_deg = 30;
    // The benchmark argument is the magnitude limit: 4, 6 or 8.
    query.limit_mag = static_cast<float>(state.range(0));
    query.hour = 22;
    query.minute = 30;
    for (auto _ : state) {
        astro::list_field_stars(*s.catalog, s.map, query, *list);
        benchmark::DoNotOptimize(list->count);
    }
    // This is the count of the last pass; the query is the same in every pass.
    state.counters["stars"] = list->count;
}
BENCHMARK(BM_ListFieldStars)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
