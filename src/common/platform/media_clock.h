// The media clock of a recorded video file: the wall time at the first frame plus the frame's
// presentation time. A recorded night then runs as fast as the machine allows while every frame
// time is exact (steps of 1/25 s for PAL, 1/29.97 s for NTSC).
#pragma once

#include <cstdint>

#include "common/platform/clock.h"
#include "common/platform/clock_source.h"

namespace platform {

class MediaClock final : public Clock {
  public:
    // The source gives the wall time at the first frame (and "now" before any frame); it must
    // outlive the clock.
    explicit MediaClock(ClockSource& source) : Clock(true), source_(source) {}

    // Sets the presentation time (seconds, from the video source) of the frame now being
    // processed. The first frame fixes the start: its time is the wall time at that moment, and
    // every later frame is that plus its presentation time less the first frame's.
    void set_frame_time(double presentation_s);

    // The time of the current frame, at microsecond resolution; the wall time before the first
    // frame.
    ClockReading now() override;

    bool started() const { return started_; }

  private:
    ClockSource& source_;
    bool started_ = false;
    std::int64_t start_wall_us_ = 0;
    double first_presentation_s_ = 0.0;
    std::int64_t frame_us_ = 0;
};

} // namespace platform
