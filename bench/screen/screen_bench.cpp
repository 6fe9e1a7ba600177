// What the operator's screen costs the frame loop: the per-frame pipeline on a PAL night frame
// (frame into the ring, reduction, pixel pass, undoing, noise statistics, flat field and
// sensitivity refresh, threshold update) alone, with the screen drawn headless (clocks, status,
// counters, the four windows band by band, the graph box), and with the screen shown in an SDL
// window as well. The window refreshes once per frame, as it does at 25 frames per second; run
// under xvfb-run (or any X display) for the window figures, which are skipped without one.
// Arguments: grab scale S, DisplayRefreshRate R.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/platform/display.h"
#include "common/platform/image_buffer.h"
#include "stelor/detect/frame_change.h"
#include "stelor/detect/frame_ring.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/detect/static_split.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/screen/operator_screen.h"

namespace {

using namespace stelor::detect;
namespace screen = stelor::screen;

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
    c.ConstantThreshold = 1;
    c.MeteorElongation = 1;
    c.EquatorialCoordinates = 0;
    return c;
}

enum class Shown { none, headless, window };

void frame_loop(benchmark::State& bench, Shown shown) {
    const int scale = static_cast<int>(bench.range(0));
    const int refresh_rate = static_cast<int>(bench.range(1));
    const auto frames = night_frames(scale);
    const stelor::config::Config config = bench_config();
    PipelineState state;
    FrameRing ring;
    if (!allocate_pipeline(state, width, height, scale, false) ||
        !ring.allocate(50, width * scale, height * scale)) {
        bench.SkipWithError("allocation");
        return;
    }
    std::memset(state.input_mask.get(), 255, static_cast<std::size_t>(width) * height);
    std::memset(state.flat_field.get(), 8, static_cast<std::size_t>(width) * height);
    state.pattern = image::build_smoothing_pattern(1, 0);
    const PipelineSettings settings_of_run = pipeline_settings(config);
    start_noise_control(state, settings_of_run, "20:00:00");
    std::memcpy(ring.advance(), frames[0].data(), ring.frame_size());
    start_pipeline_background(state, reduce_to_work(state, ring.newest()), settings_of_run);
    state.learning_counter = state.last_learning_counter = 400;

    platform::ImageBuffer main;
    main.allocate(platform::display_width, platform::display_height);
    screen::OperatorScreen s;
    screen::ScreenSettings settings;
    settings.refresh_rate = refresh_rate;
    const char letters[] = {'W', 'I', 'R', 'F'};
    std::memcpy(settings.letters, letters, 4);
    settings.build_text = "2026/12/18 W32";
    platform::KeyQueue keys;
    platform::Display display;
    if (shown != Shown::none) screen::build_screen(s, settings, main.view(), nullptr);
    if (shown == Shown::window) {
        display.open("Stelor", true, keys);
        if (!display.has_window()) {
            bench.SkipWithError(display.headless_reason());
            return;
        }
        display.select(main.view());
    }

    NullSink sink;
    int n = 0;
    double screen_ns = 0.0;
    int graph_shown = -1;
    const auto loop_start = std::chrono::steady_clock::now();
    auto pipeline_total_ns = [&](benchmark::State&) {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                        loop_start)
            .count();
    };
    for (auto _ : bench) {
        ++n;
        std::uint8_t* grabbed = store_in_ring(state, ring, frames[n % frame_count].data());
        benchmark::DoNotOptimize(frame_changed(grabbed, ring.slot_back(1), ring.frame_size()));
        const std::uint8_t* work = reduce_to_work(state, grabbed);
        run_pixel_pass(state, work, PassWindows{true, true});
        FrameDetections d;
        for (int k = 0; k < state.pass.candidate_count; ++k) {
            Candidate& c = state.candidates[k];
            c.moving = state.mean_background[c.pixel] > 100 ? 0 : 1;
            (c.moving ? d.moving : d.static_count)++;
        }
        d.rejected = d.moving;
        adapt_candidate_threshold(state.thresholds, d.rejected, state.initialising, false);
        after_detection(state, d, settings_of_run);
        learning_step(state, settings_of_run, "20:00:00", sink);
        threshold_step(state, settings_of_run, "20:00:00");
        if (shown == Shown::none) continue;

        // The screen's share of the frame, as the run does it.
        const auto screen_start = std::chrono::steady_clock::now();
        screen::PanelClock now{21, n / 1500 % 60, (n % 1500) / 25.0, 12, 8, 2026};
        screen::PanelClock start{21, 0, 0.0, 12, 8, 2026};
        screen::refresh_clocks(s, now, start, screen::ObservingCounter{0, n / 1500, n / 25 % 60},
                               "2026/08/12", "21:00:00");
        screen::set_status(s, "", false);
        screen::show_frame_count(s, n);
        if (n % refresh_rate == 0) {
            char text[48];
            screen::show_frame_rate(s, 25);
            SplitCounts counts{d.moving, d.static_count};
            format_split_text(counts, text, sizeof text);
            screen::show_candidate_counts(s, text);
            NoiseTexts noise;
            format_noise_texts(state.thresholds.noise, width, height, noise);
            screen::show_noise(s, noise.current, noise.current_at, noise.maximum, noise.maximum_at);
            format_threshold_text(state.thresholds.threshold, text, sizeof text);
            screen::show_threshold(s, text);
            screen::show_meteor_counts(s, 0, 0);
        }
        if (state.graph.write_index != graph_shown) { // after a threshold update
            graph_shown = state.graph.write_index;
            screen::show_graph(s, state.graph.image.get());
        }
        screen::WindowImages images;
        images.work_frame = work;
        images.difference = state.difference.get();
        images.regions = state.region.get();
        images.flat_field = state.flat_field.get();
        screen::window_frame_step(s, images, n);
        screen::refresh_windows(s, images, n);
        if (shown == Shown::window) {
            // At 25 frames per second every frame is a refresh of the window.
            screen::settle_windows(s, images);
            display.refresh_now();
        }
        screen_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                              screen_start)
                         .count();
    }
    bench.SetItemsProcessed(bench.iterations());
    // The screen's time per frame and its share of the rest of the frame's work.
    const double count = static_cast<double>(bench.iterations());
    bench.counters["screen_us"] = screen_ns / count / 1000.0;
    bench.counters["pipeline_us"] = (pipeline_total_ns(bench) - screen_ns) / count / 1000.0;
    bench.counters["screen_%"] = 100.0 * screen_ns / (pipeline_total_ns(bench) - screen_ns);
}

void BM_FrameLoopNoScreen(benchmark::State& s) {
    frame_loop(s, Shown::none);
}
void BM_FrameLoopScreenHeadless(benchmark::State& s) {
    frame_loop(s, Shown::headless);
}
void BM_FrameLoopScreenWindow(benchmark::State& s) {
    frame_loop(s, Shown::window);
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"S", "R"});
    for (int scale : {1, 2})
        for (int rate : {1, 5}) b->Args({scale, rate});
}

BENCHMARK(BM_FrameLoopNoScreen)->Apply(arguments);
BENCHMARK(BM_FrameLoopScreenHeadless)->Apply(arguments);
BENCHMARK(BM_FrameLoopScreenWindow)->Apply(arguments);

} // namespace
BENCHMARK_MAIN();
