// Whether the frame loop has a video signal. A digital source (a file, a pipe, a network stream,
// a capture device without an analogue standard) says so itself: it has no signal while it
// repeats its last frame because nothing came, and when it has delivered the same picture bit for
// bit for a minute (a frozen camera or stream). A static sky is never "no signal". An analogue
// grabber keeps the frame change test, made by the video source on the full-resolution picture.
#pragma once

#include "common/platform/video_format.h"
#include "common/platform/video_input_kind.h"
#include "common/platform/video_source.h"

namespace stelor::run {

// How the run tells that the video has stopped.
enum class SignalTest {
    source_state,   // a digital source: repeated frames, or a picture frozen for a minute
    picture_change, // an analogue grabber: fewer than 50 pixels changed by more than 2
};

// The test for a source of the given kind; a capture device is analogue when its input takes an
// analogue video standard.
SignalTest signal_test_for(platform::VideoInputKind kind, bool analogue_standard);

// A digital source that delivers one picture bit for bit for this long is frozen: longer than
// the key-frame interval of any camera's stream, whose still sky may decode to the same picture
// between two key frames.
constexpr double frozen_after_s = 60.0;

struct SignalWatch {
    SignalTest test = SignalTest::source_state;
    int frozen_after_frames = 1500; // frozen_after_s in frames of the source
    int identical_frames = 0;       // frames in a row equal to the one before
};

// A watch for a source with the given test and frame period (frozen_after_s rounded up to whole
// frames).
SignalWatch signal_watch(SignalTest test, platform::FramePeriod period);

// Takes the next frame of the source and tells whether it carries a video signal: for a digital
// source unless it was repeated or the same picture has now been delivered for frozen_after_s;
// for an analogue grabber when its frame change test found a changed picture.
bool frame_has_signal(SignalWatch& watch, const platform::VideoFrame& frame);

} // namespace stelor::run
