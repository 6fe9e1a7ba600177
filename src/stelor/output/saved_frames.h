// Which frames of the frame ring a meteor's images are made of: the first saved ring slot and
// frame-time slot from the number of frames to save and the after-frames setting, and the list of
// frames and their seconds handed to the image output.
#pragma once

#include <cstdint>
#include <functional>

namespace stelor::output {

// Largest number of frames a meteor's images are made of (`FrameBufferCount` at most).
inline constexpr int max_saved_frames = 300;

// Entries of the frame-time ring: the seconds of frame counter n are at n mod 602.
inline constexpr int frame_time_slots = 602;

// The first saved frame's ring slot and frame-time slot.
struct SavedFrameStart {
    int ring_slot = 0;
    int time_slot = 0;
};

// Where the saved frames start, for `frames` frames to save at frame counter `frame_counter`
// with the ring's newest frame in slot `ring_index` of `ring_count`: offset k = 1 when
// `post_frames` (`SavePostFrameCount`) is 3 or more or all ring frames are saved, else
// post_frames - 2; ring slot (ring_index - frames + ring_count + k) mod ring_count and time slot
// (frame_counter - frames + k + 602) mod 602, both taken into their range also when the sum is
// negative.
SavedFrameStart saved_frame_start(int ring_index, int ring_count, int frames, int post_frames,
                                  int frame_counter);

// Of the `frames` frames of a meteor saved `late` frames after its save-until frame (it waited
// for the meteor before it), how many the ring of `ring_count` frames still holds: its frames end
// `late` frames before the ring's newest one, so with the offset k of saved_frame_start at most
// ring_count - late + k - 1 (0 when none). All of them when it is not late.
int frames_still_held(int frames, int late, int ring_count, int post_frames);

// The frames of a meteor in time order and the seconds at which each was taken.
struct SavedFrames {
    int count = 0;
    const std::uint8_t* frames[max_saved_frames] = {};
    float seconds[max_saved_frames] = {};
};

// The ring's frame in a slot (0 .. ring count - 1).
using RingSlotFrame = std::function<const std::uint8_t*(int slot)>;

// Fills `saved` with `frames` frames from `start` on: frame t (from 0) is ring slot
// (start.ring_slot + t) mod ring_count and its seconds the frame-time ring entry
// (start.time_slot + t) mod 602 of `time_ring`. False, with nothing saved, for a count outside
// 1..min(ring_count, max_saved_frames).
bool gather_saved_frames(const SavedFrameStart& start, int frames, int ring_count,
                         const RingSlotFrame& slot_frame, const float time_ring[frame_time_slots],
                         SavedFrames& saved);

} // namespace stelor::output
