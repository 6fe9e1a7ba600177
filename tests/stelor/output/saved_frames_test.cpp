/*
 * Checks how a run of saved frames is located and collected. A start rule turns the ring position,
 * the number of frames and the post count into a slot in the frame ring and one in a separate ring
 * of frame times; the gathering step then walks both from there. The rings differ in length, so
 * both tests include runs that cross an end.
 */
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
