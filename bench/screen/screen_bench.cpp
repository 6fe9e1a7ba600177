// What the operator's screen costs the frame loop: the per-frame pipeline on a PAL night frame
// (frame into the ring, reduction, pixel pass, undoing, noise statistics, flat field and
// sensitivity refresh, threshold update) with the screen drawn headless (clocks, status,
// counters, the four windows band by band, the graph box), and with the screen shown in an SDL
// window as well: on a live night (a frame every 40 ms, each one a window refresh) and on a
// recorded night (frames as fast as they come, the window refreshed every 40 ms). Each case
// runs blocks of frames with the screen and without it by turns, on the same pictures in the
// same memory, so that the comparison does not depend on where a run's buffers happen to lie;
// without the screen the pass makes no pictures for windows (nothing shows them), so the screen's
// figures include the mean subtracted and region images it asks for. Run under xvfb-run (or any
// X display) for the window figures, which are skipped without one.
// Arguments: grab scale S, DisplayRefreshRate R, window layout L (0: raw image, meteor plot, sum
// image and limiting magnitude plot, as the shipped configuration; 1: raw, mean subtracted,
// regions and flat field, every window changing). Counters: the time per frame with the screen
// (frame_us) and without it (base_us), the screen's own time in the frames with it (screen_us)
// and the time the screen adds to a frame (more_%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/bench_screen.h"
#include "common/night_pipeline.h"
#include "common/platform/display.h"
#include "common/platform/image_buffer.h"
#include "stelor/detect/raw_window_band.h"
#include "stelor/detect/reduce_frame.h"
#include "stelor/detect/static_split.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/screen/operator_screen.h"

namespace {

using namespace stelor::detect;
namespace screen = stelor::screen;

using bench_night::frame_count;
using bench_night::height;
using bench_night::night_frames;
using bench_night::width;

// The screen drawn headless; shown in a window refreshed every frame, at 25 frames per second (a
// live night); shown in a window on a loop as fast as it goes (a recorded night), the window
// refreshed at most every 40 ms.
enum class Shown { headless, window_live, window_recorded };

// The window letters of the layouts.
constexpr const char* layouts[] = {"WPMG", "WIRF"};

void frame_loop(benchmark::State& bench, Shown shown) {
    const bool live = shown == Shown::window_live;
    const bool window = shown != Shown::headless;
    const int scale = static_cast<int>(bench.range(0));
    const int refresh_rate = static_cast<int>(bench.range(1));
    const char* letters = layouts[bench.range(2)];
    // Frames with the screen and without it by turns, in blocks (a live block lasts 4 s).
    const int block = live ? 100 : 500;
    const auto frames = night_frames(scale);
    const PipelineSettings settings_of_run = pipeline_settings(bench_night::bench_config());
    PipelineState state;
    FrameRing ring;
    if (!bench_night::start_night(state, ring, frames[0].data(), scale, settings_of_run)) {
        bench.SkipWithError("allocation");
        return;
    }

    platform::ImageBuffer main;
    main.allocate(platform::display_width, platform::display_height);
    screen::OperatorScreen s;
    const screen::ScreenSettings settings =
        bench_night::bench_screen_settings(refresh_rate, letters);
    platform::KeyQueue keys;
    platform::Display display;
    screen::build_screen(s, settings, main.view(), nullptr);
    // The still pictures: drawn once, as a night's plots and sum image between meteors.
    std::vector<std::uint8_t> still(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < still.size(); ++i) still[i] = static_cast<std::uint8_t>(i * 7);
    if (window) {
        display.open("Stelor", true, keys);
        if (!display.has_window()) {
            bench.SkipWithError(display.headless_reason());
            return;
        }
        display.select(main.view());
    }

    bench_night::NullSink sink;
    int n = 0;
    double screen_ns = 0.0, with_ns = 0.0, without_ns = 0.0;
    long with_frames = 0, without_frames = 0;
    int graph_shown = -1;
    int made_frames = 0;      // frames in a row that made the mean subtracted and region images
    double interval_ms = 0.0; // the loop's time per frame, averaged
    using clock = std::chrono::steady_clock;
    clock::time_point last_start;
    auto ns_since = [](clock::time_point t) {
        return std::chrono::duration<double, std::nano>(clock::now() - t).count();
    };
    for (auto _ : bench) {
        ++n;
        const bool with_screen = (n / block) % 2 == 1;
        const auto frame_start = clock::now();
        PassWindows pass;
        const bool moving_pictures = screen::window_shows(s, 'I') || screen::window_shows(s, 'R');
        bool made = false;
        if (n > 1) {
            const double ms =
                std::chrono::duration<double, std::milli>(frame_start - last_start).count();
            interval_ms = interval_ms == 0.0 ? ms : 0.9 * interval_ms + 0.1 * ms;
        }
        last_start = frame_start;
        if (with_screen) {
            // As the run: the pictures are made only while the screen is to be read (here only by
            // the display, from a whole refresh of bands before it falls due; headless nobody
            // reads it).
            const std::int64_t refresh_in_ms = window ? display.ms_until_refresh() : -1;
            made = refresh_in_ms >= 0 && refresh_in_ms <= (refresh_rate + 1) * interval_ms;
            made_frames = made ? made_frames + 1 : 0;
            pass.difference = made && screen::window_shows(s, 'I');
            pass.regions = made && screen::window_shows(s, 'R');
            const RowRange band = raw_window_band(n, refresh_rate, height);
            pass.first_row = band.first;
            pass.end_row = band.end;
        }
        const bench_night::NightFrame night = bench_night::night_frame(
            state, ring, frames[n % frame_count].data(), pass, settings_of_run, sink);
        const std::uint8_t* work = night.work;
        const FrameDetections& d = night.detections;
        if (with_screen) {
            // The screen's share of the frame, as the run does it.
            const auto screen_start = clock::now();
            screen::PanelClock now{21, n / 1500 % 60, (n % 1500) / 25.0, 12, 8, 2026};
            screen::PanelClock start{21, 0, 0.0, 12, 8, 2026};
            screen::refresh_clocks(s, now, start,
                                   screen::ObservingCounter{0, n / 1500, n / 25 % 60}, "2026/08/12",
                                   "21:00:00");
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
                screen::show_noise(s, noise.current, noise.current_at, noise.maximum,
                                   noise.maximum_at);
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
            // The working frame is the ring's newest slot, or made from it (as the run does).
            images.work_frame_kept = ring.count() - 1;
            if (work != ring.newest()) {
                images.work_source = ring.newest();
                images.make_work_row = reduce_row;
            }
            images.difference = state.difference.get();
            images.regions = state.region.get();
            images.pass_pictures_made = made;
            images.flat_field = state.flat_field.get();
            images.sensitivity = state.sensitivity_image.get();
            images.meteor_plot = images.meteor_image = images.magnitude_plot = still.data();
            screen::show_rows(s, images, 'F', night.learned.flat_rows.first,
                              night.learned.flat_rows.end, n);
            screen::show_rows(s, images, 'S', night.learned.sensitivity_rows.first,
                              night.learned.sensitivity_rows.end, n);
            screen::window_frame_step(s, images, n);
            screen::refresh_windows(s, images, n);
            if (window) {
                // The run's refresh: the windows' owed copies and the drawn rows go to the
                // display when it is due (every frame at 25 frames per second) and the windows
                // have their pictures.
                const bool ready = !moving_pictures || made_frames >= refresh_rate;
                if (ready && display.refresh_due()) {
                    screen::settle_windows(s, images);
                    int rows = 0;
                    const bool* drawn = screen::drawn_rows(s, rows);
                    display.hint_rows(drawn, rows);
                    screen::forget_drawn_rows(s);
                }
                display.refresh(ready);
            }
            screen_ns += ns_since(screen_start);
            with_ns += ns_since(frame_start);
            ++with_frames;
        } else {
            without_ns += ns_since(frame_start);
            ++without_frames;
        }
        if (live) {
            // The next frame comes 40 ms after this one began.
            bench.PauseTiming();
            std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(40));
            bench.ResumeTiming();
        }
    }
    bench.SetItemsProcessed(bench.iterations());
    const double with_us = with_frames > 0 ? with_ns / with_frames / 1000.0 : 0.0;
    const double without_us = without_frames > 0 ? without_ns / without_frames / 1000.0 : 0.0;
    bench.counters["frame_us"] = with_us;
    bench.counters["base_us"] = without_us;
    bench.counters["screen_us"] = with_frames > 0 ? screen_ns / with_frames / 1000.0 : 0.0;
    bench.counters["more_%"] = without_us > 0.0 ? 100.0 * (with_us / without_us - 1.0) : 0.0;
}

void BM_FrameLoopScreenHeadless(benchmark::State& s) {
    frame_loop(s, Shown::headless);
}
void BM_FrameLoopScreenWindowLive(benchmark::State& s) {
    frame_loop(s, Shown::window_live);
}
void BM_FrameLoopScreenWindowRecorded(benchmark::State& s) {
    frame_loop(s, Shown::window_recorded);
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"S", "R", "L"});
    for (int scale : {1, 2})
        for (int rate : {1, 5})
            for (int layout : {0, 1}) b->Args({scale, rate, layout});
}

// At least 20 blocks with and without the screen.
BENCHMARK(BM_FrameLoopScreenHeadless)->Apply(arguments)->Iterations(20000);
// 600 frames at 25 per second: 24 s of a live night, three blocks with the screen.
BENCHMARK(BM_FrameLoopScreenWindowLive)->Apply(arguments)->Iterations(600);
BENCHMARK(BM_FrameLoopScreenWindowRecorded)->Apply(arguments)->Iterations(20000);

} // namespace
BENCHMARK_MAIN();
