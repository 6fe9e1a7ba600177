// The frame loop's share of the meteor clips at PAL grab scale 2 (768 x 576 frames, 25 frames per
// second): the copy of a meteor's frames into the queue while the worker encodes, and a burst of
// meteors played at the camera's pace, with the worst frame step, the clips written and those
// skipped because the queue was full.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "stelor/output/meteor_clips.h"

namespace {

class CountingSink : public core::MessageSink {
  public:
    int skipped = 0;
    void message(const char* text) override {
        if (std::strstr(text, "skipped") != nullptr) ++skipped;
    }
};

constexpr int frame_width = 768, frame_height = 576, meteor_frames = 24;

// Sky-like frames: a dark background with sensor noise.
struct NoisyMeteor {
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* frames[meteor_frames] = {};
    float seconds[meteor_frames] = {};
    NoisyMeteor() : pixels(static_cast<std::size_t>(frame_width) * frame_height * meteor_frames) {
        std::uint32_t state = 99u;
        for (auto& p : pixels) {
            state = state * 1664525u + 1013904223u;
            p = static_cast<std::uint8_t>(30 + (state >> 29));
        }
        for (int t = 0; t < meteor_frames; ++t) {
            frames[t] = pixels.data() + static_cast<std::size_t>(frame_width) * frame_height * t;
            seconds[t] = 10.0f + 0.04f * t;
        }
    }
};

struct ClipBench {
    std::filesystem::path dir;
    std::string directory;
    image::ImageOutputSettings settings;
    image::CurrentTime now;
    ClipBench(const char* name) {
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(dir);
        directory = dir.string() + "/";
        settings.scale = 2;
        settings.time_stamp = 2;
        settings.file_name_rule = 1;
        settings.directory = directory.c_str();
        now.seconds = 30.0f;
        now.time_text = "01:02:03";
    }
    ~ClipBench() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static platform::ClipSettings clip() {
        platform::ClipSettings c;
        c.width = frame_width;
        c.height = frame_height;
        return c;
    }
};

// The frame loop's cost of handing one meteor over (the copy of its frames into a queue slot).
void BM_SubmitMeteorClip(benchmark::State& state) {
    ClipBench bench("stelor_clip_submit_bench");
    NoisyMeteor meteor;
    CountingSink log;
    stelor::output::MeteorClips clips;
    clips.start(ClipBench::clip(), meteor_frames, log);
    int number = 0;
    for (auto _ : state) {
        stelor::output::MeteorClipInput input{++number % 999 + 1, "01:02:03", meteor_frames,
                                              meteor.frames, meteor.seconds};
        clips.submit(bench.settings, bench.now, input, log);
        state.PauseTiming();
        clips.stop(log); // the next hand-over finds a free slot
        clips.start(ClipBench::clip(), meteor_frames, log);
        state.ResumeTiming();
    }
    clips.stop(log);
    state.counters["frames"] = meteor_frames;
}
BENCHMARK(BM_SubmitMeteorClip)->Unit(benchmark::kMillisecond)->Iterations(10);

// A burst of meteors at the camera's pace: one meteor every `range(0)` frames for 10 s of video
// (250 frames); each frame step hands a due meteor over and reports finished clips.
void BM_MeteorBurst(benchmark::State& state) {
    const int every = static_cast<int>(state.range(0));
    ClipBench bench("stelor_clip_burst_bench");
    NoisyMeteor meteor;
    double worst_ms = 0.0, total_ms = 0.0;
    int written = 0, skipped = 0, steps = 0;
    for (auto _ : state) {
        CountingSink log;
        stelor::output::MeteorClips clips;
        clips.start(ClipBench::clip(), meteor_frames, log);
        auto next = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= 250; ++frame) {
            next += std::chrono::milliseconds(40);
            const auto begin = std::chrono::steady_clock::now();
            clips.report_finished(log);
            if (frame % every == 0) {
                stelor::output::MeteorClipInput input{frame / every, "01:02:03", meteor_frames,
                                                      meteor.frames, meteor.seconds};
                clips.submit(bench.settings, bench.now, input, log);
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            worst_ms = std::max(worst_ms, ms);
            total_ms += ms;
            ++steps;
            std::this_thread::sleep_until(next);
        }
        clips.stop(log);
        written += clips.clips_written();
        skipped += log.skipped;
    }
    state.counters["worst_step_ms"] = worst_ms;
    state.counters["mean_step_ms"] = total_ms / steps;
    state.counters["clips_written"] = written;
    state.counters["clips_skipped"] = skipped;
}
BENCHMARK(BM_MeteorBurst)->Arg(25)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
