// The run's side of the self test (SelfTest): the shadow detection's buffers at start-up, its
// start with recognition, one shadow pass per frame after the night's detection, the minute line
// of the efficiency file and the summary in the end-of-run statistics (docs/self-test.md).
#pragma once

#include "stelor/detect/detection_step.h"
#include "stelor/selftest/efficiency_file.h"
#include "stelor/selftest/shadow_detection.h"

namespace stelor::run {

struct Run;

struct SelfTestRun {
    bool on = false;          // SelfTest, with sky coordinates
    int injection_limit = 0;  // stelor-selftest: the number of synthetic meteors (0: by the rate)
    bool print_table = false; // stelor-selftest: the table on standard output at the end
    selftest::ShadowDetection shadow;
    selftest::EfficiencyFile file;
    detect::DetectionFrame frame; // the current frame as the night's detection saw it
    bool frame_seen = false;      // the detection step ran in this frame
};

// Start-up: with SelfTest (which needs EquatorialCoordinates: else a warning, and it stays off)
// the shadow's buffers. False, after its message, when memory is short.
bool allocate_self_test(Run& r);

// Start-up: the night's efficiency file. False after its message.
bool create_self_test_file(Run& r);

// The start of recognition: the shadow's settings, its generator and counts.
void start_self_test(Run& r);

// Loop step, after the night's undo and noise statistics: one pass of the shadow detection.
void self_test_step(Run& r);

// The minute step: the line of the minute in the efficiency file.
void self_test_minute(Run& r, int hour, int minute);

// Shut-down, after the observing statistics: the night's line in the file, the efficiency table
// in the log (and, for stelor-selftest, on standard output), the file closed.
void finish_self_test(Run& r);

} // namespace stelor::run
