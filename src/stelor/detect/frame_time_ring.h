// The seconds of recent frames: entry n mod 602 holds the seconds within the minute of frame
// counter n, as the time source read them. Saved meteor frames and flashes take their times from
// it.
#pragma once

namespace stelor::detect {

struct FrameTimeRing {
    static constexpr int size = 602;
    float seconds[size] = {};
};

// Slot of frame counter n (n mod 602, never negative).
inline int frame_time_slot(int frame_counter) {
    int slot = frame_counter % FrameTimeRing::size;
    return slot < 0 ? slot + FrameTimeRing::size : slot;
}

// Loop step 2: stores the seconds of frame counter n.
inline void store_frame_seconds(FrameTimeRing& ring, int frame_counter, float seconds) {
    ring.seconds[frame_time_slot(frame_counter)] = seconds;
}

// The seconds stored for frame counter n.
inline float frame_seconds(const FrameTimeRing& ring, int frame_counter) {
    return ring.seconds[frame_time_slot(frame_counter)];
}

} // namespace stelor::detect
