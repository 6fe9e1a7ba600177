// Speed of the per-frame pipeline on a PAL night frame with stars and noise: frame into the ring,
// frame change test, reduction (S = 2), pixel pass with background, accumulator, ratio and
// candidates, undoing detections, candidate threshold, noise statistics, the flat field and
// sensitivity refresh and the threshold update. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "stelor/detect/frame_change.h"
#include "stelor/detect/frame_ring.h"
#include "stelor/detect/pipeline_state.h"

namespace {

using namespace stelor::detect;

constexpr int width = 384;
constexpr int height = 288;
constexpr int frame_count = 8;

struct Noise {
    std::uint32_t state = 987654321u;
    int next(int amplitude) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(2 * amplitude + 1)) -
               amplitude;
    }
};

// Night frames in grab size: sky 35 with a gradient, noise of a few grey levels, 150 stars.
std::vector<std::vector<std::uint8_t>> night_frames(int scale) {
    const int gw = width * scale, gh = height * scale;
    Noise noise;
    std::vector<int> stars;
    for (int k = 0; k < 150; ++k)
        stars.push_back((noise.next(gh / 2 - 2) + gh / 2) * gw + noise.next(gw / 2 - 2) + gw / 2);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int f = 0; f < frame_count; ++f) {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(gw) * gh);
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x)
                frame[y * gw + x] =
                    static_cast<std::uint8_t>(35 + x / (gw / 8) + noise.next(4) + noise.next(4));
        for (int s : stars)
            for (int d : {0, 1, gw, gw + 1}) frame[s + d] = static_cast<std::uint8_t>(150 + f);
        frames.push_back(std::move(frame));
    }
    return frames;
}

class NullSink : public core::MessageSink {
  public:
    void message(const char*) override {}
};

stelor::config::Config bench_config() {
    stelor::config::Config c;
    c.UseInputMask = 0;
    c.FlatFieldSmooth = 1;
    c.FlatFieldSmoothDirection = 0;
    c.StartThreshold = 1.0f;
    c.RecognitionThreshold = 2.0f;
    c.FloorThreshold = 1.0f;
    c.ConstantThreshold = 1; // no history file in the benchmark
    c.MeteorElongation = 1;
    c.EquatorialCoordinates = 0;
    return c;
}

void frame_pipeline(benchmark::State& bench, int scale, PassWindows windows,
                    bool dark_field = false) {
    const auto frames = night_frames(scale);
    const stelor::config::Config config = bench_config();
    PipelineState state;
    FrameRing ring;
    if (!allocate_pipeline(state, width, height, scale, dark_field) ||
        !ring.allocate(50, width * scale, height * scale)) {
        bench.SkipWithError("allocation");
        return;
    }
    if (dark_field) {
        std::memset(state.dark_field.get(), 3, ring.frame_size());
        state.dark_field_loaded = true;
    }
    std::memset(state.input_mask.get(), 255, static_cast<std::size_t>(width) * height);
    std::memset(state.flat_field.get(), 8, static_cast<std::size_t>(width) * height);
    state.pattern = image::build_smoothing_pattern(1, 0);
    start_noise_control(state, pipeline_settings(config), "20:00:00");
    std::memcpy(ring.advance(), frames[0].data(), ring.frame_size());
    start_pipeline_background(state, reduce_to_work(state, ring.newest()),
                              pipeline_settings(config));
    state.learning_counter = state.last_learning_counter = 400;

    NullSink sink;
    int n = 0;
    long candidates = 0;
    for (auto _ : bench) {
        std::uint8_t* grabbed = store_in_ring(state, ring, frames[++n % frame_count].data());
        const bool changed = frame_changed(grabbed, ring.slot_back(1), ring.frame_size());
        benchmark::DoNotOptimize(changed);
        const std::uint8_t* work = reduce_to_work(state, grabbed);
        run_pixel_pass(state, work, windows);
        candidates += state.pass.candidate_count;

        // Candidates on stars are static, the others rejected noise.
        FrameDetections d;
        for (int k = 0; k < state.pass.candidate_count; ++k) {
            Candidate& c = state.candidates[k];
            c.moving = state.mean_background[c.pixel] > 100 ? 0 : 1;
            (c.moving ? d.moving : d.static_count)++;
        }
        d.rejected = d.moving;
        adapt_candidate_threshold(state.thresholds, d.rejected, state.initialising, false);
        after_detection(state, d, pipeline_settings(config));
        learning_step(state, pipeline_settings(config), "20:00:00", sink);
        threshold_step(state, pipeline_settings(config), "20:00:00");
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["candidates/frame"] =
        static_cast<double>(candidates) / static_cast<double>(bench.iterations());
}

void BM_FramePipelineFull(benchmark::State& s) {
    frame_pipeline(s, 1, PassWindows{});
}
void BM_FramePipelineFullWithWindows(benchmark::State& s) {
    frame_pipeline(s, 1, PassWindows{true, true});
}
void BM_FramePipelineMax(benchmark::State& s) {
    frame_pipeline(s, 2, PassWindows{});
}
void BM_FramePipelineMaxWithDarkField(benchmark::State& s) {
    frame_pipeline(s, 2, PassWindows{}, true);
}

// The pixel pass alone, plain and vector.
void pixel_pass_only(benchmark::State& bench, bool vector) {
    const auto frames = night_frames(1);
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> background(frames[0]), mask(n, 255), skipped(height, 0), flat(n, 8);
    std::vector<std::uint16_t> acc(n, 50);
    std::vector<float> snr(n);
    NoiseTables* tables = new NoiseTables;
    fill_tables(*tables);
    Candidate candidates[max_candidates];
    PixelPassResult result;
    int f = 0;
    for (auto _ : bench) {
        PixelPassImages im{width,
                           height,
                           frames[++f % frame_count].data(),
                           background.data(),
                           mask.data(),
                           skipped.data(),
                           flat.data(),
                           acc.data(),
                           snr.data(),
                           nullptr};
        if (vector)
            pixel_pass(im, *tables, 0.8f, candidates, result);
        else
            pixel_pass_reference(im, *tables, 0.8f, candidates, result);
        benchmark::DoNotOptimize(result);
    }
    delete tables;
    bench.SetItemsProcessed(bench.iterations());
}

void BM_PixelPassPlain(benchmark::State& s) {
    pixel_pass_only(s, false);
}
void BM_PixelPassVector(benchmark::State& s) {
    pixel_pass_only(s, true);
}

} // namespace

BENCHMARK(BM_FramePipelineFull);
BENCHMARK(BM_FramePipelineFullWithWindows);
BENCHMARK(BM_FramePipelineMax);
BENCHMARK(BM_FramePipelineMaxWithDarkField);
BENCHMARK(BM_PixelPassPlain);
BENCHMARK(BM_PixelPassVector);

BENCHMARK_MAIN();
