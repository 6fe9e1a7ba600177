/*
 * Picks a signal test for the source, sizes its freeze limit in frames, then judges each frame in
 * turn; the run of identical frames is carried in SignalWatch.
 */
#include "stelor/run/video_signal.h"

#include <cmath>

namespace stelor::run {

SignalTest signal_test_for(platform::VideoInputKind kind, bool analogue_standard) {
    return kind == platform::VideoInputKind::capture && analogue_standard
               ? SignalTest::picture_change
               : SignalTest::source_state;
}

SignalWatch signal_watch(SignalTest test, platform::FramePeriod period) {
    SignalWatch watch;
    watch.test = test;
    const double frame_s = period.seconds() > 0.0 ? period.seconds() : 0.04;
    // At 0.04 s a frame this gives 1500; the 1e-9 stops a rounding error from adding a frame.
    watch.frozen_after_frames = static_cast<int>(std::ceil(frozen_after_s / frame_s - 1e-9));
    return watch;
}

bool frame_has_signal(SignalWatch& watch, const platform::VideoFrame& frame) {
    // One differing frame resets the count.
    watch.identical_frames = frame.identical ? watch.identical_frames + 1 : 0;
    if (watch.test == SignalTest::picture_change) return frame.changed;
    return !frame.repeated && watch.identical_frames < watch.frozen_after_frames;
}

} // namespace stelor::run
