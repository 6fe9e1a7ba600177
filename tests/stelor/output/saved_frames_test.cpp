#include "stelor/output/saved_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct StartCase {
    int ring_index, ring_count, frames, post, frame_counter;
    int ring_slot, time_slot;
};

TEST(SavedFrames, StartSlotsFollowTheOffsetRule) {
    // The ring slot is ring_index - frames + k, wrapped into the ring. With index 0, 49 frames and
    // k = -2 that is -51, which needs 50 added twice to reach 49.
    const StartCase cases[] = {
        // post >= 3: k = 1, the saved frames end with the newest.
        {40, 50, 10, 3, 1000, 31, (1000 - 10 + 1) % 602},
        // post 2, 1, 0: k = 0, -1, -2.
        {40, 50, 10, 2, 1000, 30, (1000 - 10) % 602},
        {40, 50, 10, 1, 1000, 29, (1000 - 11) % 602},
        {40, 50, 10, 0, 1000, 28, (1000 - 12) % 602},
        // All ring frames: k = 1, the oldest frame first.
        {40, 50, 50, 0, 1000, 41, (1000 - 50 + 1) % 602},
        // The ring slot sum is negative here: it still wraps into the ring.
        {0, 50, 49, 0, 1000, 49, (1000 - 51) % 602},
        {0, 25, 24, 1, 30, 0, (30 - 25 + 602) % 602},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ring_index << " " << c.frames << " " << c.post);
        stelor::output::SavedFrameStart s = stelor::output::saved_frame_start(
            c.ring_index, c.ring_count, c.frames, c.post, c.frame_counter);
        EXPECT_EQ(s.ring_slot, c.ring_slot);
        EXPECT_EQ(s.time_slot, c.time_slot);
    }
}

struct LateCase {
    int frames, late, ring_count, post;
    int held;
};

// A meteor saved after its save-until frame keeps the frames the ring still holds: its frames
// end `late` frames before the newest, the oldest slot is ring_count - 1 frames back.
TEST(SavedFrames, ALateSaveKeepsTheFramesStillInTheRing) {
    const LateCase cases[] = {
        {100, 0, 100, 3, 100},                      // on time: all
        {20, 3, 100, 3, 20},                        // late, but all still held
        {100, 2, 100, 3, 98},                       // k = 1: 100 - 2 + 1 - 1
        {99, 2, 100, 3, 98},   {99, 2, 100, 2, 97}, // k = 0
        {99, 2, 100, 0, 95},                        // k = -2
        {100, 2, 100, 0, 98},                       // all ring frames: k = 1
        {10, 100, 100, 3, 0},                       // nothing left
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " " << c.late << " " << c.post);
        EXPECT_EQ(stelor::output::frames_still_held(c.frames, c.late, c.ring_count, c.post),
                  c.held);
        if (c.held == 0 || c.late == 0 || (c.frames == c.ring_count && c.post < 3)) continue;
        // The kept frames end where the frames saved on time would have ended, `late` frames
        // further back, and reach back no further than the ring's oldest frame (no wrap).
        const int newest = 40, n = c.ring_count;
        const stelor::output::SavedFrameStart on_time =
            stelor::output::saved_frame_start(newest, n, c.frames, c.post, 1000);
        const stelor::output::SavedFrameStart late = stelor::output::saved_frame_start(
            (newest - c.late + n) % n, n, c.held, c.post, 1000 - c.late);
        const int last_on_time = (on_time.ring_slot + c.frames - 1) % n;
        const int last_late = (late.ring_slot + c.held - 1) % n;
        EXPECT_EQ(last_late, (last_on_time - c.late + n) % n);
        const int first_back = (newest - late.ring_slot + n) % n;
        const int last_back = (newest - last_late + n) % n;
        EXPECT_EQ(first_back - last_back, c.held - 1);
    }
}

TEST(SavedFrames, GathersFramesAndSecondsAcrossTheRingEnds) {
    std::vector<std::uint8_t> ring(25);
    float time_ring[stelor::output::frame_time_slots];
    for (int i = 0; i < stelor::output::frame_time_slots; ++i) time_ring[i] = static_cast<float>(i);
    stelor::output::SavedFrames saved;
    auto slot = [&](int s) -> const std::uint8_t* { return &ring[static_cast<std::size_t>(s)]; };
    // The frame slots wrap after 24 and the time slots after 601, independently of each other. The
    // gathered frames are pointers into the ring, not copies.
    ASSERT_TRUE(stelor::output::gather_saved_frames({23, 600}, 4, 25, slot, time_ring, saved));
    ASSERT_EQ(saved.count, 4);
    const int slots[4] = {23, 24, 0, 1};
    const float seconds[4] = {600, 601, 0, 1};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(saved.frames[t], &ring[static_cast<std::size_t>(slots[t])]);
        EXPECT_EQ(saved.seconds[t], seconds[t]);
    }
    // A run longer than the ring or with no frames is refused, and the count from the earlier
    // success is cleared.
    EXPECT_FALSE(stelor::output::gather_saved_frames({0, 0}, 26, 25, slot, time_ring, saved));
    EXPECT_FALSE(stelor::output::gather_saved_frames({0, 0}, 0, 25, slot, time_ring, saved));
    EXPECT_EQ(saved.count, 0);
}

} // namespace
