// Costs of the plate model: one pixel-to-sky mapping (the sky map of a PAL frame takes 110592 of
// them), the plate computation with leave-one-out errors, and reading a reference star file.
#include "synthetic_plate.h"

#include "common/astro/compute_plate.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/reference_star_reader.h"
#include "common/astro/reference_star_writer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Prepares a synthetic plate, a black overlay and any input text before the timed loop, then times
// one astro call per pass. The mapping benchmark needs compute_plate to run first, because
// pixel_to_sky works on the plate that call leaves behind. Messages go to a sink that drops them,
// so no printing enters the times. The overlay is only a view into a local pixel vector, which
// must stay alive and keep its size while the view is used.
constexpr int width = 384, height = 288;

class NullSink : public core::MessageSink {
  public:
    void message(const char*) override {}
};

std::unique_ptr<astro::Plate> plate_with(int stars, int order) {
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, astro_test::CameraModel{}, stars);
    plate->order = static_cast<std::int16_t>(order);
    return plate;
}

void BM_PixelToSkyUnguided(benchmark::State& s) {
    auto plate = plate_with(60, 3);
    std::vector<std::uint8_t> pixels(width * height);
    const core::GreyView overlay{pixels.data(), width, height, width};
    NullSink sink;
    astro::ReferenceSettings settings;
    // The centre is half the frame size: 384 / 2 = 192 and 288 / 2 = 144.
    settings.centre_x_px = 192, settings.centre_y_px = 144;
    astro::PlateQuality quality;
    astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{}, settings, overlay, sink,
                         quality);
    astro::MappingState state;
    state.mode = astro::OperationMode::unguided;
    const core::CivilTime instant{2000, 1, 1, 3, 0, 0.0f};
    float x = 0;
    for (auto _ : s) {
        float dec = 0, ra = 0;
        astro::pixel_to_sky(*plate, state, instant, x, 100.0f, dec, ra);
        benchmark::DoNotOptimize(ra);
        // The column walks from 0 to 381 and then returns to 0, because 380 still steps on to 381.
        // The point therefore stays inside the 384 columns and the input differs from one pass to
        // the next.
        x = x > 380 ? 0 : x + 1;
    }
}
BENCHMARK(BM_PixelToSkyUnguided);

void BM_ComputePlate(benchmark::State& s) {
    const int stars = static_cast<int>(s.range(0));
    auto plate = plate_with(stars, 3);
    std::vector<std::uint8_t> pixels(width * height);
    const core::GreyView overlay{pixels.data(), width, height, width};
    NullSink sink;
    astro::ReferenceSettings settings;
    settings.centre_x_px = 192, settings.centre_y_px = 144;
    astro::PlateQuality quality;
    for (auto _ : s) {
        // The plate is shared by all passes, so the order is set again each time; every
        // computation is asked for order 3 whatever the previous one left there.
        plate->order = 3;
        astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{}, settings, overlay,
                             sink, quality);
    }
}
BENCHMARK(BM_ComputePlate)->Arg(30)->Arg(300)->Arg(301)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LoadReferenceFile(benchmark::State& s) {
    auto source = plate_with(300, 3);
    source->x0_px = 192, source->y0_px = 144;
    astro::ReferenceHeader header;
    // This count has to agree with the stars placed above and with the rows written in the loop
    // below.
    header.star_count = 300;
    char text[1024];
    astro::format_reference_header(*source, header, text, sizeof text);
    std::string file = text;
    for (int i = 0; i < 300; ++i) {
        // The text buffer is reused for each row, so its content must be appended to the file
        // before the next call. Star numbers in the file start at 1 while the array index starts
        // at 0.
        astro::format_reference_star(i + 1, source->stars[i], true, text, sizeof text);
        file += text;
    }
    auto plate = astro_test::make_plate();
    std::vector<std::uint8_t> pixels(width * height);
    const core::GreyView overlay{pixels.data(), width, height, width};
    NullSink sink;
    for (auto _ : s) {
        astro::MappingState state;
        astro::ReferenceSettings settings;
        astro::PlateQuality quality;
        benchmark::DoNotOptimize(astro::load_reference_stars(
            file, "bench.ref", *plate, {state, settings, quality}, overlay, sink));
    }
}
BENCHMARK(BM_LoadReferenceFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
