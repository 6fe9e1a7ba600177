// The benches' synthetic night: PAL night frames with stars and noise, the detection pipeline
// started on them and its per-frame work as the frame loop does it (without the meteor
// detection: candidates on stars are static, the others rejected noise).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/bench_noise.h"
#include "stelor/detect/frame_ring.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/detect/threshold_control.h"

namespace bench_night {

constexpr int width = 384;
constexpr int height = 288;
constexpr int frame_count = 8;

/// Night frames in grab size (`scale` times the working size): sky 35 with a gradient, noise of
/// a few grey levels, 150 stars of 2 x 2 pixels.
inline std::vector<std::vector<std::uint8_t>> night_frames(int scale) {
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

/// A message sink that drops every message.
class NullSink : public core::MessageSink {
  public:
    void message(const char*) override {}
};

/// The benches' settings: no input mask, a flat field smoothed once, fixed thresholds (no
/// history file in a bench), image coordinates.
inline stelor::config::Config bench_config() {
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

/// Allocates the pipeline and a ring of 50 frames at grab scale `scale` and starts them on
/// `first_frame` as the run does, past the learning of the noise map; with `dark_field` a dark
/// field of 3 grey levels is loaded. False when an allocation fails.
inline bool start_night(stelor::detect::PipelineState& state, stelor::detect::FrameRing& ring,
                        const std::uint8_t* first_frame, int scale,
                        const stelor::detect::PipelineSettings& settings, bool dark_field = false) {
    using namespace stelor::detect;
    if (!allocate_pipeline(state, width, height, scale, dark_field) ||
        !ring.allocate(50, width * scale, height * scale))
        return false;
    if (dark_field) {
        std::memset(state.dark_field.get(), 3, ring.frame_size());
        state.dark_field_loaded = true;
    }
    std::memset(state.input_mask.get(), 255, static_cast<std::size_t>(width) * height);
    std::memset(state.flat_field.get(), 8, static_cast<std::size_t>(width) * height);
    state.pattern = image::build_smoothing_pattern(1, 0);
    start_noise_control(state, settings, "20:00:00");
    std::memcpy(ring.advance(), first_frame, ring.frame_size());
    start_pipeline_background(state, reduce_to_work(state, ring.newest()), settings);
    state.learning_counter = state.last_learning_counter = 400;
    return true;
}

/// What one frame of the night gave: the working frame, the pixel pass's candidate count and
/// the detections handed back to the pipeline.
struct NightFrame {
    const std::uint8_t* work = nullptr;
    int candidates = 0;
    stelor::detect::FrameDetections detections;
    stelor::detect::LearningResult learned; // the flat field and sensitivity rows refreshed
};

/// One frame of the pipeline: the frame into the ring, the reduction, the
/// pixel pass with `windows`, the undoing of the detections (candidates on stars static, the
/// others rejected), the candidate threshold, the learning step and the threshold update.
inline NightFrame night_frame(stelor::detect::PipelineState& state, stelor::detect::FrameRing& ring,
                              const std::uint8_t* frame, stelor::detect::PassWindows windows,
                              const stelor::detect::PipelineSettings& settings,
                              core::MessageSink& sink) {
    using namespace stelor::detect;
    NightFrame out;
    std::uint8_t* grabbed = store_in_ring(state, ring, frame);
    out.work = reduce_to_work(state, grabbed);
    run_pixel_pass(state, out.work, working_quarters(state), windows);
    out.candidates = state.pass.candidate_count;
    FrameDetections& d = out.detections;
    for (int k = 0; k < state.pass.candidate_count; ++k) {
        Candidate& c = state.candidates[k];
        c.moving = state.mean_background[c.pixel] > 100 ? 0 : 1;
        (c.moving ? d.moving : d.static_count)++;
    }
    d.rejected = d.moving;
    adapt_candidate_threshold(state.thresholds, d.rejected, state.initialising, false);
    after_detection(state, d, settings);
    out.learned = learning_step(state, settings, "20:00:00", sink);
    threshold_step(state, settings, "20:00:00");
    return out;
}

} // namespace bench_night
