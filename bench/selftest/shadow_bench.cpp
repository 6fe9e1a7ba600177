// Cost of the self test's shadow detection per frame beside the night's detection chain, and its
// allocations: one iteration is one frame of the chain (pixel pass, detection, undo, learning,
// threshold update) alone, with the shadow and synthetic meteors one after the other (each one
// starting from a copy of the chain), or with an idle shadow (no photometry: none is drawn). The
// "allocations" counter counts every operator new inside the timed loop (0: nothing is allocated
// per frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "stelor/detect/detection_step.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/selftest/shadow_detection.h"

namespace {

// Program-wide because the replaced operator new has no other place to report to, and atomic
// because any thread may allocate. It also counts set-up and the benchmark library, so only the
// difference of two readings means anything.
std::atomic<long> allocations{0};

} // namespace

// GCC takes the replaced pair for a mismatch where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // Relaxed order is enough: the count orders no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the malloc above has to go back through free, so both deletes are replaced along
// with new. The default array forms forward to these, which means new[] is counted as well.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace stelor;

constexpr int w = 384;
constexpr int h = 288;
// The frames are used in a cycle, so the noise repeats after 16 frames.
constexpr int frame_count = 16;

// Discards every message and signal, so that no output is timed. One object serves both
// interfaces, which is why detect_frame is given `quiet` twice.
class Quiet final : public core::MessageSink, public detect::DetectionSignals {
  public:
    void message(const char*) override {}
    void ping(const char*) override {}
    void beep() override {}
    void flash(const detect::FlashReport&) override {}
};

// Night frames: sky 30 with noise of 4 grey levels and 150 stars.
std::vector<std::vector<std::uint8_t>> night_frames() {
    selftest::SelfTestRandom random;
    // The fixed seed gives every benchmark the same frames, so their times can be compared.
    selftest::seed_random(random, 9);
    std::vector<std::vector<std::uint8_t>> frames(frame_count, std::vector<std::uint8_t>(w * h));
    for (auto& frame : frames) {
        for (std::uint8_t& p : frame) {
            const double v = 30.0 + 4.0 * selftest::gaussian(random);
            // Clamped before the cast, since a double outside the range of the byte has no defined
            // conversion; adding 0.5 rounds, so 30.6 becomes 31.
            p = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
        }
        // The stars keep their places from frame to frame. Rows run from 20 to 269 and columns
        // from 20 to 359, inside the 384 x 288 frame: k = 7 gives row 20 + 371 % 250 = 141 and
        // column 20 + 679 % 340 = 359.
        for (int k = 0; k < 150; ++k) frame[(20 + (k * 53) % 250) * w + 20 + (k * 97) % 340] = 150;
    }
    return frames;
}

config::Config bench_config(const std::string& new_flat) {
    config::Config c;
    // Cuts a path that is too long for the field and still terminates it.
    std::snprintf(c.NewFlatField, sizeof c.NewFlatField, "%s", new_flat.c_str());
    c.UseInputMask = 0;
    c.UseOldFlatField = 0;
    c.FlatFieldSmooth = 0;
    c.FlatFieldSmoothDirection = 0;
    c.StartThreshold = 1.0f;
    c.RecognitionThreshold = 1.2f;
    c.FloorThreshold = 0.8f;
    c.ConstantThreshold = 1;
    c.MeteorElongation = 1;
    c.EquatorialCoordinates = 0;
    c.MinimumMeteorVelocity = 2.0f;
    c.MaximumMeteorVelocity = 40.0f;
    c.FrameSize = 30;
    c.FrameBufferCount = 50;
    c.MinimumFrameCount = 4;
    c.VideoSignalType = config::signal_pal;
    c.SendSerialPing = 0;
    c.SaveSingleFrames = 0;
    c.SaveMeteorBand = 0;
    c.SaveSumImage = 0;
    c.SaveMeteorClip = 0;
    c.SavePreFrameCount = 0;
    c.SavePostFrameCount = 0;
    c.FlashThreshold = 0;
    c.FlashRecoveryFrameCount = 0;
    c.Beep = 0;
    return c;
}

// Everything that lives from one frame to the next. The shadow has its own state beside the real
// chain's and reaches the latter through pointers set anew in each frame.
struct Night {
    detect::PipelineState pipeline;
    detect::DetectionState detection;
    detect::PipelineSettings pipeline_settings;
    detect::DetectionSettings detection_settings;
    selftest::ShadowDetection shadow;
    int suspend_until = 0;
    Quiet quiet;
    // Eight intervals of 0.04 s, in keeping with the frame rate of 25 set below.
    float intervals[8] = {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f};
    int n = 0;

    // Runs the real chain to its end before the shadow. `work` and the buffers behind `f` are only
    // borrowed, so they must outlive the call.
    void frame(const std::uint8_t* work, bool with_shadow) {
        ++n;
        detect::run_pixel_pass(pipeline, work, detect::working_quarters(pipeline),
                               detect::PassWindows{});
        detect::DetectionFrame f;
        f.candidates = pipeline.candidates;
        f.candidate_count = pipeline.pass.candidate_count;
        f.snr = pipeline.snr.get();
        f.work_frame = work;
        f.width = w;
        f.height = h;
        f.frame_counter = n;
        // Seconds within the minute: 1500 frames of 0.04 s make 60 s, so n = 1499 gives 59.96 and
        // n = 1500 gives 0 again.
        f.seconds = static_cast<float>(n % 1500) * 0.04f;
        f.time_text = "20:00:00";
        f.intervals_s = intervals;
        f.interval_count = 8;
        f.frame_rate = 25;
        f.initialising = pipeline.initialising;
        f.largest_ratio_pixel = pipeline.pass.largest_pixel;
        const detect::DetectionOutcome out =
            detect::detect_frame(detection, f, detection_settings, pipeline.thresholds,
                                 suspend_until, nullptr, quiet, nullptr, quiet, nullptr);
        detect::after_detection(pipeline, detect::frame_detections(out, false), pipeline_settings);
        detect::learning_step(pipeline, pipeline_settings, "20:00:00", quiet);
        detect::threshold_step(pipeline, pipeline_settings, "20:00:00");
        // Everything above is the same with and without the shadow, so the difference between the
        // benchmarks is the cost of what follows.
        if (!with_shadow) return;
        selftest::ShadowFrame in;
        // The same frame description that the real detection got, so the pixel pass is not run
        // again for it here.
        in.frame = f;
        in.real_pipeline = &pipeline;
        in.real_detection = &detection;
        in.real_suspend_until = suspend_until;
        in.limiting_mag = 5.0f;
        in.nominal_limiting_mag = 5.0f;
        selftest::shadow_frame(shadow, in);
    }
};

// Sets up a fresh night, warms it up outside the timing, then times one frame per iteration.
// `inject` matters only together with `with_shadow`.
void run_night(benchmark::State& bench, bool with_shadow, bool inject = true) {
    const auto frames = night_frames();
    // The process id keeps two benchmarks running at once from sharing the file.
    const std::string flat = "/tmp/stelor-bench-shadow-" + std::to_string(getpid()) + ".flt";
    const config::Config c = bench_config(flat);
    auto night = std::make_unique<Night>();
    Night& nt = *night;
    nt.pipeline_settings = detect::pipeline_settings(c);
    nt.detection_settings = detect::detection_settings(c, h);
    // The order counts: the pipeline's buffers are allocated before the mask and flat field start
    // on them, and the first failure skips the rest.
    if (!detect::allocate_pipeline(nt.pipeline, w, h, 1, false) ||
        !detect::start_input_mask(nt.pipeline, nt.pipeline_settings, nt.quiet) ||
        !detect::start_flat_field_state(nt.pipeline, nt.pipeline_settings, nt.quiet) ||
        !detect::start_detection(nt.detection, w, h, 5.0f) ||
        !selftest::allocate_shadow(nt.shadow, w, h, 1, 5.0f)) {
        bench.SkipWithError("allocation");
        return;
    }
    detect::start_pipeline_background(nt.pipeline, frames[0].data(), nt.pipeline_settings);
    detect::start_noise_control(nt.pipeline, nt.pipeline_settings, "20:00:00");
    selftest::SelfTestSettings s;
    s.injection_limit = 1000000; // one after the other
    s.draw.minimum_frame_count = 4;
    s.evaluation.minimum_frame_count = 4;
    s.evaluation.field_height_deg = 30.0;
    s.pipeline = nt.pipeline_settings;
    s.detection = nt.detection_settings;
    s.photometry = {inject ? -2.5f : 0.0f, 8.0f}; // without photometry nothing is injected
    selftest::start_shadow(nt.shadow, s);
    // Past the learning of the noise map.
    for (int i = 0; i < 2 * h; ++i) nt.frame(frames[i % frame_count].data(), with_shadow);
    // Read after set-up and warm-up, so that their allocations stay out of the counter.
    const long before = allocations.load();
    long iterations = 0;
    for (auto _ : bench) {
        // The warm-up took 2 * 288 = 576 frames, a multiple of 16, and ended on frames[15];
        // starting again at frames[0] continues the cycle without a jump.
        nt.frame(frames[iterations % frame_count].data(), with_shadow);
        ++iterations;
    }
    // A total for the whole timed loop, not a figure per frame.
    bench.counters["allocations"] = static_cast<double>(allocations.load() - before);
    if (with_shadow) bench.counters["synthetic meteors"] = nt.shadow.started;
    std::remove(flat.c_str());
}

void BM_ChainAlone(benchmark::State& bench) {
    run_night(bench, false);
}
void BM_ChainWithShadow(benchmark::State& bench) {
    run_night(bench, true);
}
// Against the chain alone this shows the shadow's standing cost, against the full shadow that of
// the synthetic meteors.
void BM_ChainWithIdleShadow(benchmark::State& bench) {
    run_night(bench, true, false);
}

// The library may call the function several times while it settles the iteration count, and each
// call builds and warms up a new night.
BENCHMARK(BM_ChainAlone)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ChainWithShadow)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ChainWithIdleShadow)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
