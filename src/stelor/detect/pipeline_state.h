// The per-run state of the frame pipeline and the noise and threshold control: every buffer is
// allocated once at start-up, nothing per frame. The functions below are the steps that the
// program entry calls at start-up, in each pass of the frame loop and at shut-down.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/message_sink.h"
#include "common/image/dark_field.h"
#include "common/image/smoothing_pattern.h"
#include "stelor/config/config_record.h"
#include "stelor/detect/candidate.h"
#include "stelor/detect/frame_ring.h"
#include "stelor/detect/frame_time_ring.h"
#include "stelor/detect/noise_tables.h"
#include "stelor/detect/pixel_pass.h"
#include "stelor/detect/raw_window_band.h"
#include "stelor/detect/sensitivity.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/detect/threshold_history.h"

namespace stelor::detect {

template <typename T> using Buffer = std::unique_ptr<T[]>;

// What the frame pipeline and the noise and threshold control take from the configuration, built
// once at start-up. Each field names the key it comes from.
struct PipelineSettings {
    bool use_input_mask = false;                    // UseInputMask
    char input_mask[config::text_size] = {};        // InputMask
    char dark_field[config::text_size] = {};        // DarkField (empty: none)
    bool use_old_flat_field = false;                // UseOldFlatField
    char old_flat_field[config::text_size] = {};    // OldFlatField
    char new_flat_field[config::text_size] = {};    // NewFlatField
    int flat_field_smooth = 0;                      // FlatFieldSmooth (0: none)
    int flat_field_smooth_direction = 0;            // FlatFieldSmoothDirection
    bool constant_threshold = false;                // ConstantThreshold
    char threshold_history[config::text_size] = {}; // ThresholdHistory
    float start_threshold = 0.0f;                   // StartThreshold
    float recognition_threshold = 0.0f;             // RecognitionThreshold
    float floor_threshold = 0.0f;                   // FloorThreshold
    int meteor_elongation = 0;                      // MeteorElongation
    bool equatorial_coordinates = false;            // EquatorialCoordinates
};

// The pipeline settings of a checked configuration.
PipelineSettings pipeline_settings(const config::Config& config);

struct PipelineState {
    int width = 0;  // W, the internal resolution
    int height = 0; // H
    int scale = 1;  // S, the grab scale

    Buffer<std::uint8_t> mean_background;   // W * H, whole grey levels
    Buffer<std::uint16_t> fine_background;  // W * H, the same in 1/256 grey level
    Buffer<std::uint8_t> input_mask;        // W * H, 255 takes part, 0 masked
    Buffer<std::uint8_t> difference;        // W * H, the "I" window
    Buffer<std::uint8_t> region;            // W * H, the "R" window
    Buffer<std::uint8_t> flat_field;        // W * H noise levels, whole grey levels
    Buffer<float> noise_level;              // W * H noise levels the ratio divides by
    Buffer<std::uint8_t> sensitivity_image; // W * H
    Buffer<std::uint8_t> averaged;          // W * H working frame for S = 2
    Buffer<std::uint16_t> work_quarters;    // W * H the same in 1/4 grey level (S = 2)
    Buffer<std::uint8_t> dark_field;        // S W * S H when a dark field is configured
    Buffer<std::uint8_t> skipped_rows;      // H flags
    Buffer<std::uint32_t> accumulator;      // W * H flat-field accumulator, 1/4096 grey²
    Buffer<std::uint32_t> accumulator_backup;
    Buffer<float> snr; // W * H ratio image
    Buffer<std::uint32_t> sensitivity_counts;
    std::unique_ptr<NoiseTables> tables;

    image::SmoothingPattern pattern;
    bool dark_field_loaded = false;
    image::VideoSettings dark_settings; // brightness and contrast stored in the dark field

    Candidate candidates[max_candidates];
    PixelPassResult pass; // largest ratio, its pixel and the candidate count of the frame

    ThresholdControl thresholds;
    ThresholdGraph graph;
    ThresholdHistoryFile history;
    SensitivityCounts sensitivity;

    FrameTimeRing frame_times; // seconds of recent frames

    int learning_counter = 0;      // frames the accumulator has learned
    int last_learning_counter = 0; // the counter value last processed
    bool initialising = false;     // the noise map is built from scratch; no detection
    int settling_frames = 0;       // frames left for the background to settle (old flat field)
};

// No detection in this frame: the noise map is being built, or the mean background of a run with
// an old flat field is still settling (`settled_background_frames`).
inline bool detection_paused(const PipelineState& state) {
    return state.initialising || state.settling_frames > 0;
}

// Start-up step 4: allocates every buffer for W x H at grab scale S (the dark field only when one
// is configured) and clears them. False when memory is short.
bool allocate_pipeline(PipelineState& state, int width, int height, int scale,
                       bool with_dark_field);

// Start-up step 7: fills the input mask with 255 and, with UseInputMask, reads InputMask.
bool start_input_mask(PipelineState& state, const PipelineSettings& settings,
                      core::MessageSink& sink);

// Start-up step 8: the flat-field start (smoothing pattern, levels, accumulator, NewFlatField
// writable), the backup of the fresh accumulator, and the initialising flag (set when
// UseOldFlatField is off).
bool start_flat_field_state(PipelineState& state, const PipelineSettings& settings,
                            core::MessageSink& sink);

// Start-up step 10 (only with a DarkField name): logs "Reading darkfield ... ", reads it through
// the import, logs "ok!\n" and, when its stored brightness or contrast differ from the current
// ones, the mismatch warning. False when the dark field cannot be used (or when the pipeline was
// allocated without a dark field buffer).
bool start_dark_field(PipelineState& state, const PipelineSettings& settings,
                      image::ImageImport& import, image::VideoSettings current,
                      core::MessageSink& sink);

// Start-up step 14: the initial mean background from the first working frame, with the masked
// pixels at 255 and the fully masked rows skipped.
void start_pipeline_background(PipelineState& state, const std::uint8_t* work,
                               const PipelineSettings& settings);

// Start-up step 22: creates ThresholdHistory unless ConstantThreshold.
bool start_threshold_history(PipelineState& state, const PipelineSettings& settings,
                             core::MessageSink& sink);

// Start-up step 27: T = StartThreshold, t = 0.8 T, learning and statistics cleared, the first
// threshold history line (unless ConstantThreshold) and the tables filled; without an
// initialisation the start's settling begins (start_settling).
void start_noise_control(PipelineState& state, const PipelineSettings& settings,
                         const char* time_text);

// After a picture frozen for a minute: the noise map learned from its repeated frames (no noise
// at all) is dropped and learned again from scratch, as at the start of a night without an old
// flat field: the accumulator and the flat field cleared, the mean background from this working
// frame, and the noise control started again (start_noise_control); the end of the learning
// starts recognition with its settling.
void restart_learning(PipelineState& state, const std::uint8_t* work,
                      const PipelineSettings& settings, const char* time_text);

// Loop step 1: subtracts the dark field (when one is loaded) from a grabbed frame.
void subtract_dark(const PipelineState& state, std::uint8_t* grabbed);

// Loop step 1 (and start-up step 14 with a ring of its own): copies the finished grab buffer
// (the full grab size) into the next ring slot, subtracts the dark field and returns the slot,
// which is now the newest.
std::uint8_t* store_in_ring(const PipelineState& state, FrameRing& ring,
                            const std::uint8_t* finished_grab);

// Loop step 9: the working frame of a grabbed frame (the frame itself for S = 1); for S = 2 also
// its quarter grey levels (working_quarters).
const std::uint8_t* reduce_to_work(PipelineState& state, const std::uint8_t* grabbed);

// The working frame reduce_to_work made last in 1/4 grey level (the sums of its 2 x 2 grabbed
// pixels) for S = 2; null for S = 1, whose working frame is whole grey levels.
const std::uint16_t* working_quarters(const PipelineState& state);

// Which windows need the pass's images.
struct PassWindows {
    bool difference = false; // a window shows "I"
    bool regions = false;    // a window shows "R"
    // The rows the windows take from the two images in this frame (their band); the images'
    // other rows are not needed and are left as they are.
    int first_row = 0;
    int end_row = 1 << 30;
};

// Loop step 11: the pixel pass over the working frame, in quarter grey levels when work_quarters
// is given (working_quarters, or a copy of them). Copies the accumulator aside unless initialising
// and runs the pass (background, accumulator, ratio image, candidates into state.candidates,
// state.pass); the difference and the region image, when shown, are rewritten in the windows' rows
// (the difference of a pixel not above its background is 0, as after clearing the image).
void run_pixel_pass(PipelineState& state, const std::uint8_t* work,
                    const std::uint16_t* work_quarters, PassWindows windows);

// What the detection step did with the frame.
struct FrameDetections {
    int moving = 0;           // moving candidates after split_static
    int static_count = 0;     // static candidates
    int rejected = 0;         // moving candidates the region test rejected
    int regions = 0;          // regions of interest (0 after a flash)
    float moving_peak = 0.0f; // largest moving score times T (when moving > 0)
    std::int32_t moving_peak_pixel = 0;
    bool suspended = false;    // recognition is suspended in this frame
    bool settling = false;     // a frame of the start's settling
    bool images_saved = false; // meteor images were saved in this frame
};

// Loop step 15: undoing the detections (or, while initialising in a suspended frame or one that
// saved images, restoring the fresh accumulator), the sensitivity counts, the learning counter
// and the noise statistics. A frame in which the background settles moved only the background:
// the accumulator is restored as it was before the frame, and neither the learning counter nor
// the noise statistics count it.
void after_detection(PipelineState& state, const FrameDetections& frame,
                     const PipelineSettings& settings);

struct LearningResult {
    RowRange flat_rows;               // flat-field rows refreshed (for windows showing "F")
    RowRange sensitivity_rows;        // sensitivity rows refreshed (for windows showing "S")
    bool recognition_started = false; // initialisation ended: show "%s Start recognition" and
                                      // mark the next frame as the first of recognition
    bool help_redraw = false;         // redraw the help screen unless the quit dialog is open
};

// Loop steps 17 and 18: two rows of the flat field and of the sensitivity image, and the end of
// initialisation ("%s Start recognition\n" logged, the start's settling begun) when the learning
// counter is a multiple of H.
LearningResult learning_step(PipelineState& state, const PipelineSettings& settings,
                             const char* time_text, core::MessageSink& sink);

// Loop step 19: the threshold update; when it ran, T is added to the graph (which is redrawn)
// and, unless ConstantThreshold, "%s %.2f\n" is appended to the history file. True when it ran.
bool threshold_step(PipelineState& state, const PipelineSettings& settings, const char* time_text);

// Shut-down step 1: logs "%s Saving flatfield ... ", shows "%s Save flatfield" on `status` (may
// be null), writes the flat field to NewFlatField and logs "ok!\n" or
// "\n         ERROR: Could not write new flatfield '%s'!\n".
bool save_flat_field(const PipelineState& state, const PipelineSettings& settings,
                     const char* time_text, core::MessageSink& sink, core::MessageSink* status);

// Shut-down step 7: closes the threshold history file.
void finish_threshold_history(PipelineState& state);

} // namespace stelor::detect
