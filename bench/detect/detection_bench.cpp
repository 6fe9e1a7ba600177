// Speed of the detection step on a busy frame: 100 candidates (stars, noise pixels and ten moving
// blobs) and ten open tracks that each take one region, through static split, elongation test,
// regions with centroids, flash test, tracking and the evaluation trigger. One iteration is one
// frame; the state is reset to the same starting point outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/core/message_sink.h"
#include "stelor/detect/detection_step.h"
#include "stelor/detect/lit_picture.h"

namespace {

using namespace stelor::detect;

// Builds one artificial frame in Scene, with its ratio image, candidates, static objects and open
// tracks, and runs the detection code on it again and again. The steps work on live state and on a
// scratch candidate list, so each pass first copies the starting values back from the scene or
// from snapshots. One benchmark runs all of detect_frame; two others run split_static alone or
// followed by extract_regions, which needs the counts from the split. The lit-picture benchmark
// uses a ratio image of its own.
constexpr int width = 384;
constexpr int height = 288;
constexpr float threshold = 2.0f;

struct NullSink final : core::MessageSink {
    void message(const char*) override {}
};

struct NullSignals final : DetectionSignals {
    void ping(const char*) override {}
    void beep() override {}
    void flash(const FlashReport&) override {}
};

// Draws a Gaussian spot into the 7 x 7 pixels around the centre. With a peak of 10, a direct
// neighbour gets 10 * exp(-1 / 1.28) = 4.6, a diagonal one 2.1 and a pixel two columns away 0.44.
void add_spot(std::vector<float>& snr, float cx, float cy, float peak) {
    for (int y = static_cast<int>(cy) - 3; y <= static_cast<int>(cy) + 3; ++y)
        for (int x = static_cast<int>(cx) - 3; x <= static_cast<int>(cx) + 3; ++x) {
            // Spots near the border are clipped here; without this the index would leave the image
            // or land in a neighbouring row.
            if (x < 0 || x >= width || y < 0 || y >= height) continue;
            const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const float v = peak * std::exp(-d2 / 1.28f);
            float& p = snr[static_cast<std::size_t>(y) * width + x];
            // The larger value wins instead of the sum, so overlapping spots never rise above the
            // higher peak.
            if (v > p) p = v;
        }
}

struct Scene {
    std::vector<float> snr = std::vector<float>(static_cast<std::size_t>(width) * height, 0.0f);
    Candidate candidates[max_candidates];
    int count = 0;
    DetectionState state;
    DetectionSettings settings;
    ThresholdControl thresholds;
    float intervals[10];

    // The order matters: the configuration is filled before the settings are derived from it, the
    // state is started before tracks and static objects are put in, and the blobs are drawn before
    // the candidate scan reads the ratio image.
    Scene() {
        stelor::config::Config c;
        c.MeteorElongation = 1;
        c.MinimumMeteorVelocity = 1.0f;
        c.MaximumMeteorVelocity = 40.0f;
        c.FrameSize = 30;
        c.FrameBufferCount = 50;
        c.MinimumFrameCount = 3;
        c.FlashThreshold = 0; // ten regions are no flash here
        c.FlashRecoveryFrameCount = 25;
        settings = detection_settings(c, height);
        start_detection(state, width, height, 5.0f);
        start_thresholds(thresholds, threshold);
        // 0.04 s per frame is the interval of 25 frames per second, the rate the benchmarks pass
        // on.
        for (float& i : intervals) i = 0.04f;

        // Ten meteors, each with an open track of four points leading to this frame's blob.
        state.tracks.count = max_tracks;
        for (int m = 0; m < max_tracks; ++m) {
            // Blob centres are 34 columns apart on rows 40, 60 and 80 in turn. With a reach of 3
            // pixels they end at row 83, clear of the stars, which start at row 120.
            const float x = 30.0f + 34.0f * m, y = 40.0f + 20.0f * (m % 3);
            add_spot(snr, x, y, 5.0f * threshold);
            MeteorTrack& t = state.tracks.tracks[m];
            t = MeteorTrack{};
            t.points = 4;
            for (int k = 0; k < 4; ++k) {
                t.frame[k] = 6 + k;
                // The track moves 3 columns and 2 rows per frame. For m = 0 its points are (18,
                // 32), (21, 34), (24, 36) and (27, 38), so the next step lands on the blob at (30,
                // 40).
                t.x[k] = x - 3.0f * (4 - k);
                t.y[k] = y - 2.0f * (4 - k);
                // Frames 6 to 9 get the times 20.24 to 20.36 s.
                t.seconds[k] = 20.0f + 0.04f * static_cast<float>(6 + k);
            }
            t.finish_frame = 12;
            t.peak_score = 2.0f;
        }
        // Candidates: the blobs' pixels, stars remembered as static objects, noise pixels.
        for (int y = 0; y < height && count < max_candidates; ++y)
            for (int x = 0; x < width && count < max_candidates; ++x)
                if (snr[static_cast<std::size_t>(y) * width + x] > 0.8f * threshold) add(x, y);
        // The seed is fixed, so each run builds the same scene and times can be compared.
        std::uint32_t s = 4242u;
        auto next = [&s](int range) {
            // The product wraps at 32 bits, which is the generator's modulus. The low 8 bits are
            // dropped because they repeat after short periods.
            s = s * 1664525u + 1013904223u;
            return static_cast<int>((s >> 8) % static_cast<std::uint32_t>(range));
        };
        while (count < 80) {
            const int x = 5 + next(width - 10), y = 120 + next(160);
            snr[static_cast<std::size_t>(y) * width + x] = 1.2f * threshold;
            add(x, y);
        }
        // Each star gets a ratio of 4 * 2 = 8 and a static object at the same place. The object's
        // pixel index uses the same row-major formula as the candidate's, and the two must stay in
        // step.
        while (count < max_candidates) {
            const int x = 5 + next(width - 10), y = 120 + next(160);
            snr[static_cast<std::size_t>(y) * width + x] = 4.0f * threshold;
            StaticObject& o = state.statics.objects[state.statics.object_count++];
            o = StaticObject{y * width + x, static_cast<float>(x), static_cast<float>(y), 12};
            add(x, y);
        }
    }

    // Appends without checking for room, so the caller must make sure that count is below
    // max_candidates.
    void add(int x, int y) {
        Candidate& c = candidates[count++];
        c = Candidate{};
        c.pixel = y * width + x;
        c.x = static_cast<float>(x);
        c.y = static_cast<float>(y);
    }
};

void BM_DetectionStep(benchmark::State& bench) {
    Scene scene;
    NullSink log;
    NullSignals signals;
    Candidate work[max_candidates];
    DetectionState& state = scene.state;
    // These snapshots are taken before the first pass and never changed; state is a reference to
    // the live copy that detect_frame works on.
    const StaticMemory statics = state.statics;
    const TrackTable tracks = state.tracks;
    int regions = 0, open = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        state.statics = statics;
        state.tracks = tracks;
        state.save = SaveSchedule{};
        scene.thresholds.threshold = threshold;
        for (int i = 0; i < scene.count; ++i) work[i] = scene.candidates[i];
        bench.ResumeTiming();

        DetectionFrame f;
        f.candidates = work;
        f.candidate_count = scene.count;
        f.snr = scene.snr.data();
        f.width = width;
        f.height = height;
        // Frame 10 at 20.4 s directly follows the last track point, frame 9 at 20.36 s. Changing
        // one of these values means changing the tracks in Scene too.
        f.frame_counter = 10;
        f.seconds = 20.4f;
        f.time_text = "01:02:20";
        f.intervals_s = scene.intervals;
        f.interval_count = 10;
        f.frame_rate = 25;
        int suspend_until = 0;
        DetectionOutcome out = detect_frame(state, f, scene.settings, scene.thresholds,
                                            suspend_until, nullptr, log, nullptr, signals);
        // The counters show the last pass, which stands for the others because each starts from
        // the same state.
        regions = out.regions.regions;
        open = state.tracks.count;
        benchmark::DoNotOptimize(out);
    }
    bench.counters["candidates"] = scene.count;
    bench.counters["regions"] = regions;
    bench.counters["tracks_after"] = open;
}

BENCHMARK(BM_DetectionStep)->Unit(benchmark::kMicrosecond);

// The parts on their own, on the same frame: the static split alone, and the split with the
// elongation test, regions and centroids.
void split_and_regions(benchmark::State& bench, bool regions) {
    Scene scene;
    Candidate work[max_candidates];
    const StaticMemory statics = scene.state.statics;
    StaticMemory& memory = scene.state.statics;
    SplitSettings split;
    split.minimum_velocity_px_s = scene.settings.tracking.minimum_velocity_px_s;
    split.newest_interval_s = 0.04f;
    split.frame_rate = 25;
    RegionInput in;
    in.snr = scene.snr.data();
    in.width = width;
    in.height = height;
    in.threshold = threshold;
    in.elongation = 1;
    for (auto _ : bench) {
        // Unlike in BM_DetectionStep, the restoring is inside the timing. Both variants pay the
        // same for it, so their difference is the cost of the region step.
        for (int i = 0; i < scene.count; ++i) work[i] = scene.candidates[i];
        memory.object_count = statics.object_count;
        // Only the entries in use are copied back, which keeps the timed share of the restoring
        // small.
        for (int i = 0; i < statics.object_count; ++i) memory.objects[i] = statics.objects[i];
        memory.previous_count = 0;
        SplitCounts c = split_static(work, scene.count, memory, split, scene.state.scale);
        benchmark::DoNotOptimize(c);
        if (!regions) continue;
        // The split must come first, since its moving and static counts tell this call what the
        // candidate list holds.
        RegionResult r = extract_regions(work, c.moving, c.static_count, in);
        benchmark::DoNotOptimize(r);
    }
}

void BM_SplitStatic(benchmark::State& bench) {
    split_and_regions(bench, false);
}
BENCHMARK(BM_SplitStatic)->Unit(benchmark::kMicrosecond);

void BM_SplitAndRegions(benchmark::State& bench) {
    split_and_regions(bench, true);
}
BENCHMARK(BM_SplitAndRegions)->Unit(benchmark::kMicrosecond);

// The lit-picture test of a frame with a full candidate list: one scan of the PAL ratio image.
void BM_LitPicture(benchmark::State& bench) {
    std::vector<float> snr(static_cast<size_t>(width) * height, 0.0f);
    // Every seventh pixel lies above the limit of 1.5, 15799 of 110592. As 384 is 54 * 7 + 6, the
    // pattern shifts one column to the right with each row.
    for (size_t i = 0; i < snr.size(); i += 7) snr[i] = 2.0f;
    for (auto _ : bench) {
        bool lit = picture_lit(snr.data(), width, height, 1.5f);
        benchmark::DoNotOptimize(lit);
        // Makes the compiler assume that memory has changed, so it cannot move the scan of an
        // unchanging image out of the loop.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LitPicture)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
