// Flash detection: a frame with too many regions of interest at once is a flash (lightning,
// headlights, a glint), not a meteor. It is reported, its regions and all open tracks are dropped
// and recognition is suspended for a while with raised thresholds. The same test catches a start
// threshold so low that the first frame of recognition is full of regions.
#pragma once

#include "common/core/message_sink.h"
#include "stelor/config/config_record.h"
#include "stelor/detect/detection_signals.h"
#include "stelor/detect/meteor_track.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/detect/tracking.h"

namespace stelor::detect {

struct FlashSettings {
    int flash_threshold = 0;         // FlashThreshold: 0 off, else 2..20 regions
    int recovery_frames = 0;         // FlashRecoveryFrameCount 0..300
    bool constant_threshold = false; // ConstantThreshold
    bool ping_flash = false;         // SendSerialPing with type F
    bool beep = false;               // Beep
};

FlashSettings flash_settings(const config::Config& config);

// The frame as the flash test sees it.
struct FlashFrame {
    int frame_counter = 0;             // F
    bool first_of_recognition = false; // the first frame of recognition
    const char* time_text = "";        // "hh:mm:ss"
    float current_noise = 0.0f;        // largest moving score times T of the frame
    bool picture_lit = false;          // a full candidate list spread over the picture
    FlashReport report;                // what a flash reports; its ratio becomes current_noise / T
};

enum class FlashDecision {
    idle,      // no region and no open track: neither tracking nor flash handling
    tracking,  // no flash: tracking and evaluation follow
    flash,     // a flash: reported, regions and tracks dropped, recovery started or extended
    suspended, // recognition suspended: regions and tracks dropped, recovery extended
};

// Loop step 13 (check_flash), after the regions are known and before tracking. The too low start
// threshold: with FlashThreshold set and more than FlashThreshold regions in the first frame of
// recognition, logs "%s WARNING: Too low start threshold!\n" and "%s Set recognition threshold to
// %.1f.\n" (the same texts without "\n" go to status, which may be null) after T <- 3 T, at least
// 2.0. Then, only when there are regions or open tracks: while suspended, or with at least
// FlashThreshold regions (a flash: F ping, tone, report), the recovery: suspend_until raised to
// F + FlashRecoveryFrameCount when that is later (T <- 1.2 T unless ConstantThreshold, t <- 1.2 t),
// all open tracks (with their saving marks) and the regions dropped (regions set to 0); meteors
// already recorded keep their saving. A frame whose lit pixels spread over the picture
// (picture_lit) is a flash whatever its region count, unless FlashThreshold is 0; while recognition
// is suspended it is treated like any other frame.
FlashDecision check_flash(int& regions, TrackTable& table, int& suspend_until,
                          ThresholdControl& thresholds, const FlashFrame& frame,
                          const FlashSettings& settings, core::MessageSink& log,
                          core::MessageSink* status, DetectionSignals& signals);

} // namespace stelor::detect
