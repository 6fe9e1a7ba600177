/*
 * Hands over the finished grab, starts the next at once and passes the finished frame to the ring,
 * the clock and the run's flags.
 */
#include "stelor/run/take_frame.h"

#include "stelor/run/run.h"

namespace stelor::run {

void start_grabbing(Run& r) {
    r.grab_buffer = 0;
    r.video.start_grab(0);
}

const platform::VideoFrame& take_frame(Run& r) {
    const platform::VideoFrame& frame = r.video.wait_grab();
    // XOR alternates the buffer index between 0 and 1.
    r.grab_buffer ^= 1;
    r.video.start_grab(r.grab_buffer);
    std::size_t size =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    if (frame.pixels != nullptr && size == r.ring.frame_size()) {
        detect::store_in_ring(r.pipeline, r.ring, frame.pixels);
    } else {
        // A frame without pixels or of another size still takes up a ring slot, but nothing is
        // stored in it here.
        r.ring.advance();
    }
    if (r.video.is_recorded()) r.media_clock.set_frame_time(frame.media_time_s);
    if (frame.time_jumped_back) report_time_jump(r);
    if (frame.end_of_input) r.state.end_of_input = true;
    r.grabbed = frame;
    return frame;
}

} // namespace stelor::run
