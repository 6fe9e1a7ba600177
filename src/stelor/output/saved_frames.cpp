/*
 * Picks the run of ring frames that belongs to a meteor and lists them in time order.
 * saved_frame_start gives the first slot in the frame ring and in the frame-time ring, and
 * gather_saved_frames walks both in step from there; frames_still_held limits the count for a late
 * save.
 */
#include "stelor/output/saved_frames.h"

namespace stelor::output {

namespace {

// In C++ the remainder takes the dividend's sign: -5 % 300 is -5, which becomes slot 295.
int wrap(long value, int size) {
    long r = value % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

} // namespace

SavedFrameStart saved_frame_start(int ring_index, int ring_count, int frames, int post_frames,
                                  int frame_counter) {
    int k = (post_frames >= 3 || frames == ring_count) ? 1 : post_frames - 2;
    SavedFrameStart start;
    if (ring_count < 1) return start;
    // With ring_index 10, 50 frames, 300 slots and k = 1 this gives 261; the last frame then falls
    // on slot 10, the newest.
    start.ring_slot = wrap(static_cast<long>(ring_index) - frames + ring_count + k, ring_count);
    start.time_slot =
        wrap(static_cast<long>(frame_counter) - frames + k + frame_time_slots, frame_time_slots);
    return start;
}

int frames_still_held(int frames, int late, int ring_count, int post_frames) {
    if (late <= 0) return frames;
    const int k = (post_frames >= 3 || frames == ring_count) ? 1 : post_frames - 2;
    // For 300 slots, 20 frames late and k = 1, 280 are left.
    const int held = ring_count - late + k - 1;
    if (held <= 0) return 0;
    return frames < held ? frames : held;
}

bool gather_saved_frames(const SavedFrameStart& start, int frames, int ring_count,
                         const RingSlotFrame& slot_frame, const float time_ring[frame_time_slots],
                         SavedFrames& saved) {
    saved.count = 0;
    if (frames < 1 || frames > ring_count || frames > max_saved_frames) return false;
    for (int t = 0; t < frames; ++t) {
        saved.frames[t] = slot_frame(wrap(static_cast<long>(start.ring_slot) + t, ring_count));
        saved.seconds[t] =
            time_ring[wrap(static_cast<long>(start.time_slot) + t, frame_time_slots)];
    }
    saved.count = frames;
    return true;
}

} // namespace stelor::output
