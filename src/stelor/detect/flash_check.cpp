/*
 * Decides whether a frame's regions go on to tracking or are thrown away as a flash. The first
 * recognition frame may raise the recognition threshold; then the region count, the open tracks
 * and the lit flag select the decision. A flash or a suspended frame falls through to the shared
 * end, which extends the recovery and clears tracks and regions through the caller's references.
 */
#include "stelor/detect/flash_check.h"

#include <cstdio>

#include "stelor/output/serial_ping.h"

namespace stelor::detect {

namespace {

// Only 1 switches an option on; other nonzero values count as off.
bool yes(int value) {
    return value == 1;
}

// Logs text followed by "\n" and shows it without.
void log_and_show(core::MessageSink& log, core::MessageSink* status, const char* text) {
    char line[300];
    std::snprintf(line, sizeof line, "%s\n", text);
    log.message(line);
    if (status != nullptr) status->message(text);
}

bool suspended(int frame_counter, int suspend_until) {
    return suspend_until != 0 && frame_counter <= suspend_until;
}

} // namespace

FlashSettings flash_settings(const config::Config& config) {
    FlashSettings s;
    s.flash_threshold = config.FlashThreshold > 0 ? config.FlashThreshold : 0;
    s.recovery_frames = config.FlashRecoveryFrameCount > 0 ? config.FlashRecoveryFrameCount : 0;
    s.constant_threshold = yes(config.ConstantThreshold);
    s.ping_flash = yes(config.SendSerialPing) && output::ping_wanted(config.ping_mask, 'F');
    s.beep = yes(config.Beep);
    return s;
}

FlashDecision check_flash(int& regions, TrackTable& table, int& suspend_until,
                          ThresholdControl& thresholds, const FlashFrame& frame,
                          const FlashSettings& settings, core::MessageSink& log,
                          core::MessageSink* status, DetectionSignals& signals) {
    // The warning needs more regions than the threshold, the flash only as many. With a threshold
    // of 5, a first frame with 5 regions is a flash without warning; 6 give the warning and,
    // unless suspended, the flash too, since raising T leaves this frame's regions as they are.
    if (settings.flash_threshold != 0 && regions > settings.flash_threshold &&
        frame.first_of_recognition) {
        char text[160];
        std::snprintf(text, sizeof text, "%s WARNING: Too low start threshold!", frame.time_text);
        log_and_show(log, status, text);
        raise_too_low_start_threshold(thresholds);
        std::snprintf(text, sizeof text, "%s Set recognition threshold to %.1f.", frame.time_text,
                      static_cast<double>(thresholds.threshold));
        log_and_show(log, status, text);
    }

    // A lit picture starts a flash even without a region; during a recovery only frames with
    // regions or open tracks extend it, lit or not.
    const bool was_suspended = suspended(frame.frame_counter, suspend_until);
    const bool lit = settings.flash_threshold != 0 && frame.picture_lit && !was_suspended;
    if (regions <= 0 && table.count <= 0 && !lit) return FlashDecision::idle;

    FlashDecision decision = FlashDecision::suspended;
    if (!was_suspended) {
        // With the flash threshold at 0, lit is false as well, so an unsuspended frame always goes
        // to tracking.
        if (!lit && (settings.flash_threshold == 0 || regions < settings.flash_threshold))
            return FlashDecision::tracking;
        decision = FlashDecision::flash;
        if (settings.ping_flash) signals.ping(output::ping_event_text('F'));
        if (settings.beep) signals.beep();
        FlashReport report = frame.report;
        report.ratio =
            thresholds.threshold > 0.0f ? frame.current_noise / thresholds.threshold : 0.0f;
        signals.flash(report);
    }

    // With 50 recovery frames, a flash at frame 100 suspends until 150. Regions at frame 101 move
    // that to 151 and raise the thresholds again. With 0 recovery frames nothing is suspended, but
    // tracks and regions are still dropped.
    if (settings.recovery_frames > 0 &&
        suspend_until < frame.frame_counter + settings.recovery_frames) {
        suspend_until = frame.frame_counter + settings.recovery_frames;
        raise_for_flash_recovery(thresholds, settings.constant_threshold);
    }
    table.count = 0;
    regions = 0;
    return decision;
}

} // namespace stelor::detect
