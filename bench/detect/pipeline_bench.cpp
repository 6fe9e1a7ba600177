// Speed of the per-frame pipeline on a PAL night frame with stars and noise: frame into the ring,
// frame change test, reduction (S = 2), pixel pass with background, accumulator, ratio and
// candidates, undoing detections, candidate threshold, noise statistics, the flat field and
// sensitivity refresh and the threshold update. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/night_pipeline.h"

namespace {

using namespace stelor::detect;

using bench_night::frame_count;
using bench_night::height;
using bench_night::night_frames;
using bench_night::width;

// Shared body of the four frame benchmarks. Frames are synthesised and the pipeline started before
// the timed loop, so neither is measured. State and ring then live through the whole run, and each
// iteration works on the background and thresholds the previous ones left.
void frame_pipeline(benchmark::State& bench, int scale, PassWindows windows,
                    bool dark_field = false) {
    const auto frames = night_frames(scale);
    const PipelineSettings settings = pipeline_settings(bench_night::bench_config());
    PipelineState state;
    FrameRing ring;
    if (!bench_night::start_night(state, ring, frames[0].data(), scale, settings, dark_field)) {
        bench.SkipWithError("allocation");
        return;
    }

    bench_night::NullSink sink;
    int n = 0;
    long candidates = 0;
    // The pre-increment makes frame 1 the first one timed, since frame 0 already started the
    // background; the index then runs 1 to 7, 0, 1 and so on.
    for (auto _ : bench)
        candidates += bench_night::night_frame(state, ring, frames[++n % frame_count].data(),
                                               windows, settings, sink)
                          .candidates;
    // One item is one frame, so the reported items per second are frames per second.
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
// Differs from the plain scale 2 case only in the loaded dark field, so the gap between the two is
// the dark field's cost.
void BM_FramePipelineMaxWithDarkField(benchmark::State& s) {
    frame_pipeline(s, 2, PassWindows{}, true);
}

// The pixel pass alone, plain and vector.
void pixel_pass_only(benchmark::State& bench, bool vector) {
    // Scale 1 makes the grab size equal the working size, so the frames go to the pass without a
    // reduction.
    const auto frames = night_frames(1);
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> background_bytes(frames[0]), mask(n, 255), skipped(height, 0);
    std::vector<std::uint16_t> background(n);
    // The 16-bit background is frame 0 in units of background_unit and matches the byte copy.
    // Stars keep their places from frame to frame, so a star pixel of frame 7 is 157 against a
    // background of 150.
    for (std::size_t i = 0; i < n; ++i)
        background[i] = static_cast<std::uint16_t>(background_bytes[i] * background_unit);
    std::vector<float> level(n, 8.0f);
    std::vector<std::uint32_t> acc(n, 50 * square_unit);
    std::vector<float> snr(n);
    NoiseTables* tables = new NoiseTables;
    fill_tables(*tables);
    Candidate candidates[max_candidates];
    PixelPassResult result;
    int f = 0;
    for (auto _ : bench) {
        // Filled by position, so the order must follow the members of PixelPassImages. It is
        // rebuilt each iteration because the frame pointer changes.
        PixelPassImages im{width,
                           height,
                           frames[++f % frame_count].data(),
                           nullptr,
                           background.data(),
                           background_bytes.data(),
                           mask.data(),
                           skipped.data(),
                           level.data(),
                           acc.data(),
                           snr.data(),
                           nullptr};
        // Both branches get the same images, tables and 0.8f.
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
