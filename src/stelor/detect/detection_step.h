// The detection step of one frame, in the order of the frame loop: static or moving, the
// elongation test and regions, the candidate threshold, the flash test, tracking and the
// evaluation trigger. Each part is also callable on its own; this ties them together over the
// state that persists between frames.
#pragma once

#include <cstdint>

#include "common/core/message_sink.h"
#include "stelor/config/config_record.h"
#include "stelor/detect/candidate.h"
#include "stelor/detect/detection_signals.h"
#include "stelor/detect/flash_check.h"
#include "stelor/detect/meteor_track.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/detect/point_brightness.h"
#include "stelor/detect/region_extraction.h"
#include "stelor/detect/save_queue.h"
#include "stelor/detect/scale_grid.h"
#include "stelor/detect/static_split.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/detect/tracking.h"

namespace stelor::detect {

// Takes the tracks whose finish frame has come (the meteor evaluation), queues the saving of the
// accepted ones that are marked; returns how many tracks left.
class TrackEvaluator {
  public:
    virtual ~TrackEvaluator() = default;
    virtual int evaluate(TrackTable& tracks, int frame_counter, SaveSchedule& save) = 0;
};

// What the detection keeps from frame to frame.
struct DetectionState {
    StaticMemory statics;
    TrackTable tracks;
    ScaleGrid scale;     // 1.0 everywhere unless the collection area fills it
    SaveSchedule save;   // the recorded meteors whose images wait to be saved
    BackgroundRing ring; // for the point brightness with equatorial coordinates
};

struct DetectionSettings {
    int elongation = 0; // MeteorElongation
    TrackingSettings tracking;
    FlashSettings flash;
};

// The settings from the configuration for a frame height of H pixels.
DetectionSettings detection_settings(const config::Config& config, int height);

// Start-up: the scale grid of 1.0 for a W x H frame (the collection area may fill it later) and
// the background ring for the maximum star diameter. False when memory is short.
bool start_detection(DetectionState& state, int width, int height, float max_star_diameter_px);

// The frame as the detection step sees it.
struct DetectionFrame {
    Candidate* candidates = nullptr; // the pixel pass's list, reordered in place
    int candidate_count = 0;
    const float* snr = nullptr; // the ratio image
    const std::uint8_t* work_frame = nullptr;
    int width = 0;
    int height = 0;
    int frame_counter = 0;              // F
    float seconds = 0.0f;               // frame time, seconds within the minute
    const char* time_text = "";         // "hh:mm:ss"
    const float* intervals_s = nullptr; // frame intervals, newest first
    int interval_count = 0;
    int frame_rate = 0;                // frames per second, 0 when not yet known
    bool initialising = false;         // no detection while the noise map is built
    bool first_of_recognition = false; // the first frame of recognition (too low threshold)
    int largest_ratio_pixel = 0;       // pixel of the frame's largest ratio (flash position)
    int time_slot = 0;                 // frame-time slot of the frame
};

struct DetectionOutcome {
    SplitCounts split;
    RegionResult regions; // regions.regions is 0 after a flash or while suspended
    FlashDecision decision = FlashDecision::idle;
    bool suspended = false;   // recognition was suspended in this frame
    bool settling = false;    // a frame of the start's settling: no flash test
    int settling_regions = 0; // the regions such a frame had (regions.regions is 0)
    int finished = 0;         // tracks that left the table
};

// Loop steps 12 and 13: unless initialising, split_static, extract_regions (when a candidate
// moves) and the candidate threshold adaptation; then check_flash and, when it decides for
// tracking, track and the evaluation trigger. A frame of the start's settling (see
// start_settling) adapts the candidate threshold and is never a flash: in the settling's first
// half its regions come from a candidate threshold that has not reached the noise yet and are not
// tracked; in its later half a frame with one or two regions (a meteor crossing the settling) is
// tracked. The noise statistics take the frame as a suspended one. suspend_until is the run state's
// suspend-until frame; photometry measures the points (without its plate only their pixel sums,
// see track). The finished tracks go to the evaluator; without one they leave the table
// unreported (retire_finished_tracks).
DetectionOutcome detect_frame(DetectionState& state, const DetectionFrame& frame,
                              const DetectionSettings& settings, ThresholdControl& thresholds,
                              int& suspend_until, const TrackPhotometry* photometry,
                              core::MessageSink& log, core::MessageSink* status,
                              DetectionSignals& signals, TrackEvaluator* evaluator = nullptr);

// What the undo step and the noise statistics (loop step 15) take from the frame's detection.
FrameDetections frame_detections(const DetectionOutcome& outcome, bool images_saved);

} // namespace stelor::detect
