// Speed of the star monitoring: the star row of every frame (PAL working size, one row per frame,
// the even rows measuring their background) and one minute step's star tracking with a 40 degree
// field: star extraction, the field star list from the real catalog, the row instants, matching
// and the star display. One iteration is one frame or one minute step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/astro/star_tracking.h"
#include "common/bench_noise.h"
#include "gnomonic_plate.h"
#include "stelor/detect/star_row.h"

namespace {

constexpr int width = 384;
constexpr int height = 288;

using bench_night::Noise;

// A mean background: sky 35 with a gradient and a little noise, 300 stars of 3 x 3 pixels.
std::vector<std::uint8_t> night_background() {
    Noise noise{12345u};
    std::vector<std::uint8_t> b(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b[y * width + x] = static_cast<std::uint8_t>(35 + x / 48 + noise.next(1));
    for (int k = 0; k < 300; ++k) {
        const int x = 3 + (noise.next(188) + 188), y = 3 + (noise.next(140) + 140);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                b[(y + dy) * width + x + dx] = static_cast<std::uint8_t>(dx || dy ? 50 : 90);
    }
    return b;
}

void BM_StarRow(benchmark::State& state) {
    stelor::detect::StarImages images;
    stelor::detect::allocate_star_images(images, width, height);
    const std::vector<std::uint8_t> background = night_background();
    const std::vector<std::uint8_t> mask(background.size(), 255);
    const stelor::detect::BackgroundRing ring = stelor::detect::make_background_ring(5.0f);
    int frame = 0;
    for (auto _ : state) {
        stelor::detect::build_star_row(images, background.data(), mask.data(), ring, 10, ++frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StarRow);

// The catalog stars of the field as the list mode sees them.
class BenchIo final : public astro::StarTrackingIo {
  public:
    BenchIo(const astro::LoadedCatalog& catalog, const astro::SkyMap& map)
        : catalog_(catalog), map_(map) {}
    bool list_field_stars(float limit_mag, astro::FieldStarList& list) override {
        astro::FieldStarQuery query;
        query.field_deg = 40;
        query.limit_mag = limit_mag;
        query.hour = 0;
        query.minute = 1;
        astro::list_field_stars(catalog_, map_, query, list);
        return true;
    }
    void write_reference_header(int) override {}
    void write_reference_star(int, const astro::ReferenceStar&) override {}

  private:
    const astro::LoadedCatalog& catalog_;
    const astro::SkyMap& map_;
};

void BM_MinuteStepStarTracking(benchmark::State& state) {
    auto catalog = std::make_unique<astro::LoadedCatalog>();
    char message[260];
    if (!astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", *catalog, message,
                                  sizeof message)) {
        state.SkipWithError(message);
        return;
    }
    astro_test::GnomonicPlate plate;
    plate.field_deg = 40.0;
    plate.centre_ra_hours = 3.0;
    plate.centre_dec_deg = 50.0;
    astro::SkyMap map;
    astro::build_sky_map(width, height, plate.mapping(), 0, 0, 0.0f, map);

    // The star image: every catalog star of the field down to magnitude 6 as a 3 x 3 blob.
    astro::StarTrackingSettings settings;
    settings.photometry.slope = -2.5f;
    settings.photometry.zero_point = 10.0f;
    settings.photometry.faintest_mag = 6.0f;
    settings.photometry.nominal_limit_mag = 6.5f;
    settings.field_deg = 40;
    settings.mean_l1o_arcmin = 1.0f;
    BenchIo io(*catalog, map);
    auto work = std::make_unique<astro::StarTrackingWork>();
    io.list_field_stars(6.0f, work->listed);
    std::vector<std::uint8_t> stars(static_cast<std::size_t>(width) * height, 0);
    for (int i = 0; i < work->listed.count; ++i) {
        const int x = static_cast<int>(work->listed.rows[i].x);
        const int y = static_cast<int>(work->listed.rows[i].y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height) continue;
                stars[(y + dy) * width + x + dx] = dx || dy ? 15 : 60;
            }
    }
    const std::vector<int> rows(height, 1000);
    std::vector<std::uint8_t> image(stars.size());
    astro::StarTrackingResult result;
    for (auto _ : state) {
        std::memcpy(image.data(), stars.data(), stars.size());
        astro::StarTrackingState tracking;
        core::GreyView view{image.data(), width, height, width};
        result = astro::track_stars(settings, tracking, 1500, rows.data(), view, io, *work);
        benchmark::DoNotOptimize(result);
    }
    state.counters["listed"] = result.listed;
    state.counters["detected"] = result.detected;
    state.counters["matched"] = result.matched;
}
BENCHMARK(BM_MinuteStepStarTracking)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
