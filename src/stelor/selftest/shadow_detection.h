// The shadow detection of the self test: a second instance of the detection chain (background,
// noise, thresholds, candidates, regions, tracks, evaluation) fed the same working frames as the
// night's detection, with one synthetic meteor at a time rendered into a copy of the frame. Each
// synthetic meteor starts from a copy of the night's chain as it stands (without one the shadow
// would be the chain's twin, so it rests between them). It writes nothing: no records, images,
// log lines, pings or flux rows; what it finds of its own meteors goes into the efficiency counts.
// The night's detection is only read, never touched.
#pragma once

#include <cstdint>
#include <memory>

#include "stelor/detect/detection_step.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/meteor/meteor_evaluation.h"
#include "stelor/selftest/efficiency.h"
#include "stelor/selftest/meteor_render.h"
#include "stelor/selftest/self_test_random.h"
#include "stelor/selftest/synthetic_meteor.h"

namespace stelor::selftest {

// Frames after a synthetic meteor's last one in which its track may still be evaluated.
constexpr int resolution_grace_frames = 8;
// Largest distance (pixels) of a track's first and last points from the synthetic path.
constexpr float match_distance_px = 5.0f;
// Seconds kept free after a resolved synthetic meteor before the next one.
constexpr float minimum_gap_s = 1.0f;

// What the self test takes from the configuration, built once at start-up.
struct SelfTestSettings {
    int rate_per_hour = 60;  // SelfTestRate
    int injection_limit = 0; // stelor-selftest: at most this many (0: no limit), densely spaced
    std::uint64_t seed = 1;
    float frame_rate_hz = 25.0f;
    MeteorDraw draw;                       // the frame, the mask and the velocity range
    meteor::EvaluationSettings evaluation; // as the night's evaluation (scale grid: the shadow's)
    detect::PipelineSettings pipeline;
    detect::DetectionSettings detection; // the shadow neither saves nor pings
    PlatePhotometry photometry;
};

enum class InjectionPhase { idle, active };

struct ShadowDetection {
    SelfTestSettings settings;
    detect::PipelineState pipeline;
    detect::DetectionState detection;
    detect::Buffer<std::uint8_t> frame;     // W x H: the working frame with the synthetic meteor
    detect::Buffer<std::uint16_t> quarters; // W x H: the same in 1/4 grey level (scale 2)
    detect::Buffer<float> light;            // W x H render scratch, kept 0
    astro::MappingState mapping;            // the shadow's own copy of the camera's mapping
    int suspend_until = 0;                  // the shadow's own suspension (its flashes)
    SelfTestRandom random;

    InjectionPhase phase = InjectionPhase::idle;
    SyntheticMeteor meteor;
    int first_frame = 0;      // frame counter of the synthetic meteor's first frame
    bool recovered = false;   // the shadow found it
    bool voided = false;      // a real meteor or a suspension came in its way: not counted
    int next_start_frame = 0; // the earliest frame for the next one
    int planned_start_frame = 0;
    int started = 0; // synthetic meteors begun
    int voided_count = 0;
    float last_lm = 0.0f; // the limiting magnitude the last one was drawn around

    EfficiencyCounts minute; // resolved since the last minute line
    EfficiencyCounts night;
};

// Start-up: the shadow's buffers (one more set of the detection's) for W x H at grab scale S and
// the background ring of the star diameter. False when memory is short.
bool allocate_shadow(ShadowDetection& shadow, int width, int height, int scale,
                     float max_star_diameter_px);

// The start of recognition: the settings taken, the generator seeded, the counts cleared; the
// first synthetic meteor waits one gap.
void start_shadow(ShadowDetection& shadow, const SelfTestSettings& settings);

// What the night's detection tells the shadow about the current frame.
struct ShadowFrame {
    detect::DetectionFrame frame; // the frame as the night's detection saw it
    // The night's chain after the frame's detection and undo (before its learning and threshold
    // update), copied when a synthetic meteor starts.
    const detect::PipelineState* real_pipeline = nullptr;
    const detect::DetectionState* real_detection = nullptr;
    const detect::TrackPhotometry* photometry = nullptr; // the night's, or null
    int real_suspend_until = 0;                          // the run's suspend-until frame
    bool real_suspended = false;  // the night's detection is suspended in this frame
    bool images_saved = false;    // the night's detection saved images in this frame
    bool real_track_open = false; // a real track of two or more points is open
    bool real_meteor_in_view =
        false;                 // a real track has MinimumFrameCount points or waits to be saved
    float limiting_mag = 0.0f; // from the stars; 0 without an estimate
    float nominal_limiting_mag = 0.0f; // the plate's
};

// One frame of the shadow. Idle: when the next synthetic meteor is due and no real meteor is in
// view, it is drawn and the night's chain copied (it begins with the next frame). With one: its
// rendering, the pixel pass, the detection with the shadow's evaluator, the undo and noise
// statistics, the flat-field learning and the threshold update, then its resolution (recovered,
// or missed 8 frames after its last one).
void shadow_frame(ShadowDetection& shadow, const ShadowFrame& input);

// The counts of the minute, cleared.
EfficiencyCounts take_minute_counts(ShadowDetection& shadow);

} // namespace stelor::selftest
