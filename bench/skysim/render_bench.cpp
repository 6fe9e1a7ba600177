// Frames per second of the sky simulator on one core: rendering PAL frames at grab scale 1 and
// 2 (stars, noise, hot pixels; with and without a meteor in every frame), and the lossless
// encoders (FFV1, H.264).
#include "skysim/renderer.h"
#include "skysim/scenario.h"
#include "skysim/star_catalog.h"
#include "skysim/video_writer.h"

#include "skysim/prng.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixed seed makes the same sky in every run, so that star counts and times stay comparable.
std::vector<skysim::CatalogStar> synthetic_catalog() {
    skysim::Prng rng(99);
    std::vector<skysim::CatalogStar> stars(40000);
    std::vector<double> mags(stars.size());
    // Makes the number of stars grow as 10^(0.45 mag), from magnitude -1 to 9. A draw of 0 gives
    // -1 and one of 0.5 gives log10(15812) / 0.45 - 1 = 8.33, so half the stars are fainter than
    // that.
    for (double& m : mags)
        m = -1.0 + std::log10(1.0 + rng.uniform() * (std::pow(10.0, 4.5) - 1.0)) / 0.45;
    // Brightest first, so number 1 is the brightest star; the positions are drawn afterwards and
    // do not depend on magnitude.
    std::sort(mags.begin(), mags.end());
    for (size_t i = 0; i < stars.size(); ++i) {
        stars[i].number = static_cast<int32_t>(i + 1);
        stars[i].mag = static_cast<float>(mags[i]);
        // Without the cap a draw just below 1 could round to 24.0 as a float, outside the range of
        // hours.
        stars[i].ra_hours = static_cast<float>(std::min(23.9999, rng.uniform() * 24.0));
        // Uniform in the sine of the declination, which spreads the stars evenly over the sphere
        // instead of crowding the poles: a draw of 0.75 gives asin(0.5) = 30 degrees.
        stars[i].dec_deg = static_cast<float>(std::asin(rng.uniform() * 2.0 - 1.0) * 180.0 / M_PI);
        stars[i].bv = 0.5f;
    }
    return stars;
}

std::unique_ptr<skysim::Scenario> scenario(int scale, bool meteors) {
    auto sc = std::make_unique<skysim::Scenario>();
    char error[256] = {};
    const std::string path = std::string(STELOR_SOURCE_DIR) + "/data/scenarios/demo.scn";
    if (!skysim::load_scenario(path.c_str(), *sc, error, sizeof error))
        std::fprintf(stderr, "%s\n", error);
    // Set after loading, as the file's own values would otherwise replace these. Zero counts drop
    // the file's flashes and meteors.
    sc->grab_scale = scale;
    sc->flash_count = 0;
    sc->meteor_count = 0;
    if (meteors) {
        // One meteor in every frame of the first 100 seconds.
        for (int i = 0; i < 100; ++i) {
            skysim::MeteorEvent& m = sc->meteors[sc->meteor_count++];
            m.start_s = i;
            m.duration_s = 1.0;
            m.peak_mag = 2.0;
            // Both ends move on by one with each meteor, so meteor 10 runs from 50 to 210 and the
            // paths differ.
            m.from = {true, 40.0 + i, 60.0};
            m.to = {true, 200.0 + i, 160.0};
        }
    }
    return sc;
}

void render(benchmark::State& state, bool meteors) {
    // Built once, on the first call, and shared by later ones; it falls outside the timed loop.
    static const std::vector<skysim::CatalogStar> catalog = synthetic_catalog();
    const int scale = static_cast<int>(state.range(0));
    auto sc = scenario(scale, meteors);
    auto r = std::make_unique<skysim::Renderer>();
    char error[256] = {};
    if (!r->init(*sc, catalog, error, sizeof error)) {
        state.SkipWithError(error);
        return;
    }
    // One byte per pixel, sized only after init has succeeded and reused for every frame.
    std::vector<uint8_t> frame(static_cast<size_t>(r->grab_width()) * r->grab_height());
    skysim::FrameInfo info;
    int n = 0;
    for (auto _ : state) {
        r->render(n, frame.data(), info);
        // Keeps the compiler from dropping a picture that nobody reads.
        benchmark::DoNotOptimize(frame.data());
        // Wraps at the scenario's end, so any number of iterations asks for valid frames.
        n = (n + 1) % r->frames();
    }
    // One item is one frame, so the items per second are the frames per second.
    state.SetItemsProcessed(state.iterations());
    state.counters["stars"] = static_cast<double>(r->field_stars().size());
    state.counters["star_interval"] = r->star_interval();
}

void BM_RenderPal(benchmark::State& state) {
    render(state, false);
}
void BM_RenderPalWithMeteor(benchmark::State& state) {
    render(state, true);
}

// Renders a single frame before the loop and writes it again and again, so that the time is the
// writer's and not the renderer's.
void encode(benchmark::State& state, skysim::OutputFormat format) {
    static const std::vector<skysim::CatalogStar> catalog = synthetic_catalog();
    const int scale = static_cast<int>(state.range(0));
    auto sc = scenario(scale, false);
    auto r = std::make_unique<skysim::Renderer>();
    char error[256] = {};
    r->init(*sc, catalog, error, sizeof error);
    std::vector<uint8_t> frame(static_cast<size_t>(r->grab_width()) * r->grab_height());
    skysim::FrameInfo info;
    r->render(0, frame.data(), info);
    skysim::VideoWriter w;
    const std::string path = "/tmp/bench_skysim_" + std::to_string(scale) + ".mkv";
    if (!w.open(path.c_str(), format, r->grab_width(), r->grab_height(), 25, 1, 8e6, error,
                sizeof error)) {
        state.SkipWithError(error);
        return;
    }
    // Only the writes are timed; whatever the encoder finishes in close() is left out.
    for (auto _ : state) w.write(frame.data(), error, sizeof error);
    w.close(error, sizeof error);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeFfv1(benchmark::State& state) {
    encode(state, skysim::OutputFormat::Mkv);
}
void BM_EncodeH264(benchmark::State& state) {
    encode(state, skysim::OutputFormat::H264);
}

// The arguments 1 and 2 arrive as state.range(0), the grab scale.
BENCHMARK(BM_RenderPal)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPalWithMeteor)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeFfv1)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeH264)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
