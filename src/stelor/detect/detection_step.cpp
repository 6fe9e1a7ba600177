/*
 * Takes one frame's candidate list through the whole detection and keeps the state that later
 * frames build on. start_detection has to succeed before the first detect_frame, because the split
 * and the tracking both use its scale grid. Within a frame each stage feeds the next: the split
 * yields the moving count, the regions come from those candidates, and the region count drives the
 * flash test and then the tracking. The thresholds and the suspend-until frame belong to the
 * caller and are changed in place. frame_detections afterwards condenses the outcome for the undo
 * step and the noise statistics.
 */
#include "stelor/detect/detection_step.h"

#include "stelor/detect/finished_tracks.h"
#include "stelor/detect/lit_picture.h"

namespace stelor::detect {

// The elongation is limited to 0..2, so a configured -1 becomes 0 and a 5 becomes 2.
DetectionSettings detection_settings(const config::Config& config, int height) {
    DetectionSettings s;
    s.elongation = config.MeteorElongation > 0 ? config.MeteorElongation : 0;
    if (s.elongation > 2) s.elongation = 2;
    s.tracking = tracking_settings(config, height);
    s.flash = flash_settings(config);
    return s;
}

// Resetting the counts is enough to empty the static memory and the track table, since entries
// past the count are not in use. The result reports only the grid allocation; the rest of the
// state is reset even when it is false.
bool start_detection(DetectionState& state, int width, int height, float max_star_diameter_px) {
    state.statics.object_count = 0;
    state.statics.previous_count = 0;
    state.tracks.count = 0;
    state.save = SaveSchedule{};
    state.ring = make_background_ring(max_star_diameter_px);
    return allocate_scale_grid(state.scale, width, height);
}

DetectionOutcome detect_frame(DetectionState& state, const DetectionFrame& frame,
                              const DetectionSettings& settings, ThresholdControl& thresholds,
                              int& suspend_until, const TrackPhotometry* photometry,
                              core::MessageSink& log, core::MessageSink* status,
                              DetectionSignals& signals, TrackEvaluator* evaluator) {
    DetectionOutcome out;
    // Taken before check_flash can move suspend_until, so the frame that starts a recovery still
    // reports false here. The limit is inclusive and 0 means no suspension: with suspend_until
    // 120, frame 120 is suspended and frame 121 is not.
    out.suspended = suspend_until != 0 && frame.frame_counter <= suspend_until;
    if (frame.initialising) return out;

    SplitSettings split;
    split.minimum_velocity_px_s = settings.tracking.minimum_velocity_px_s;
    split.newest_interval_s =
        frame.intervals_s != nullptr && frame.interval_count > 0 ? frame.intervals_s[0] : 0.0f;
    split.frame_rate = frame.frame_rate;
    out.split =
        split_static(frame.candidates, frame.candidate_count, state.statics, split, state.scale);
    // Without a moving candidate out.regions keeps its default values, and the later stages work
    // from those.
    if (out.split.moving > 0) {
        RegionInput input;
        input.snr = frame.snr;
        input.width = frame.width;
        input.height = frame.height;
        input.threshold = thresholds.threshold;
        input.elongation = settings.elongation;
        out.regions =
            extract_regions(frame.candidates, out.split.moving, out.split.static_count, input);
    }
    // The candidate threshold the pixel pass used, before this frame adapts it.
    const bool lit =
        settings.flash.flash_threshold != 0 && frame.candidate_count >= max_candidates &&
        picture_lit(frame.snr, frame.width, frame.height, thresholds.candidate_threshold);
    // Read before the adaptation, which may change thresholds, so the frame is judged by the
    // settling count it started with.
    out.settling = thresholds.settling_frames > 0 && !out.suspended;
    adapt_candidate_threshold(thresholds, out.regions.rejected, frame.initialising, out.suspended);
    // The count moves to settling_regions and regions.regions becomes 0, so a reader of the latter
    // sees no regions in a settling frame.
    if (out.settling) {
        out.settling_regions = out.regions.regions;
        out.regions.regions = 0;
        // The settling's later half (the stars are on the static list and t is near the noise)
        // follows a meteor's regions without the flash test, so that a meteor crossing the
        // settling keeps its first frames; a frame with more than two regions is noise all over
        // the picture and gives none.
        if (thresholds.settling_frames >= start_settling_frames / 2) return out;
    } else {
        FlashFrame flash;
        flash.picture_lit = lit;
        flash.frame_counter = frame.frame_counter;
        flash.first_of_recognition = frame.first_of_recognition;
        flash.time_text = frame.time_text;
        flash.current_noise = out.regions.moving_peak;
        // The pixel index runs row by row: at width 640, pixel 1290 is column 10 of row 2. The
        // width test prevents a division by zero.
        if (frame.width > 0) {
            flash.report.x = frame.largest_ratio_pixel % frame.width;
            flash.report.y = frame.largest_ratio_pixel / frame.width;
        }
        flash.report.pixel_count = frame.candidate_count;
        flash.report.work_frame = frame.work_frame;
        flash.report.time_slot = frame.time_slot;
        // The region count goes in by reference and comes back as 0 when a flash or suspension
        // drops the regions. Only the tracking decision continues; an idle frame has no open track
        // to finish either.
        out.decision = check_flash(out.regions.regions, state.tracks, suspend_until, thresholds,
                                   flash, settings.flash, log, status, signals);
        if (out.decision != FlashDecision::tracking) return out;
    }
    // A settling frame with three or more regions passes 0 on, yet tracking and retirement still
    // run, so tracks already open can finish.
    const int tracked =
        out.settling ? (out.settling_regions <= 2 ? out.settling_regions : 0) : out.regions.regions;

    TrackingFrame tf;
    tf.frame_counter = frame.frame_counter;
    tf.seconds = frame.seconds;
    tf.time_text = frame.time_text;
    tf.intervals_s = frame.intervals_s;
    tf.interval_count = frame.interval_count;
    track(frame.candidates, tracked, state.tracks, tf, settings.tracking, state.scale, photometry,
          signals);
    // Runs after track so that finish frames are compared once this frame's points are in. Only
    // the evaluator receives the save schedule; plain retirement queues nothing.
    out.finished = evaluator != nullptr
                       ? evaluator->evaluate(state.tracks, frame.frame_counter, state.save)
                       : retire_finished_tracks(state.tracks, frame.frame_counter);
    return out;
}

// The region count is fetched back from settling_regions for a settling frame, and such a frame
// also counts as suspended.
FrameDetections frame_detections(const DetectionOutcome& outcome, bool images_saved) {
    FrameDetections d;
    d.moving = outcome.split.moving;
    d.static_count = outcome.split.static_count;
    d.rejected = outcome.regions.rejected;
    d.regions = outcome.settling ? outcome.settling_regions : outcome.regions.regions;
    d.moving_peak = outcome.regions.moving_peak;
    d.moving_peak_pixel = outcome.regions.moving_peak_pixel;
    d.suspended = outcome.suspended || outcome.settling;
    d.settling = outcome.settling;
    d.images_saved = images_saved;
    return d;
}

} // namespace stelor::detect
