// The media clock of a recorded video file: the minute the run began plus the frame's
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
    // processed. The start is the whole minute of the wall time at the clock's first reading (or
    // at the first frame, when nothing read it before): the first frame's time is the start, and
    // every later frame is the start plus its presentation time less the first frame's. A whole
    // minute, so that the seconds of every frame time are the video's own, alike in every run.
    void set_frame_time(double presentation_s);

    // The time of the current frame, at microsecond resolution. Before the first frame every
    // reading is the start, so that a time counted from a reading before the first frame (the
    // tape time from the start of the run) is the video's own time, the same in every run.
    ClockReading now() override;

    bool started() const { return started_; }

  private:
    ClockSource& source_;
    bool started_ = false;    // a frame has come
    bool start_known_ = false; // the start is fixed
    std::int64_t start_wall_us_ = 0;
    double first_presentation_s_ = 0.0;
    std::int64_t frame_us_ = 0;
};

} // namespace platform
