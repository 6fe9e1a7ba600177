// The frame ring and the reduction of grabbed frames to the internal resolution.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stelor/detect/frame_ring.h"
#include "stelor/detect/reduce_frame.h"

namespace {

TEST(FrameRing, StepsBackFromTheNewestSlot) {
    stelor::detect::FrameRing ring;
    ASSERT_TRUE(ring.allocate(3, 4, 2));
    EXPECT_EQ(ring.frame_size(), 8u);
    for (int i = 1; i <= 4; ++i) ring.advance()[0] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(ring.newest()[0], 4);
    EXPECT_EQ(ring.slot_back(1)[0], 3);
    EXPECT_EQ(ring.slot_back(2)[0], 2);
    EXPECT_EQ(ring.slot_back(3)[0], 4); // the ring holds three frames
    EXPECT_FALSE(ring.allocate(0, 4, 2));
}

TEST(ReduceFrame, ScaleOneIsTheGrabbedFrame) {
    std::vector<std::uint8_t> grabbed(12, 7);
    EXPECT_EQ(stelor::detect::reduce_frame(grabbed.data(), 1, 4, 3, nullptr), grabbed.data());
}

TEST(ReduceFrame, ScaleTwoAveragesEvenRowsAndUsesTheLastRowAtTheBottom) {
    // Working size 2 x 2, grabbed 4 x 4: row r, column c holds 10*r + c.
    const int w = 2, h = 2;
    std::vector<std::uint8_t> grabbed(4 * 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) grabbed[r * 4 + c] = static_cast<std::uint8_t>(10 * r + c);
    std::vector<std::uint8_t> work(w * h, 0);
    stelor::detect::reduce_frame(grabbed.data(), 2, w, h, work.data());
    // (x, y) = (0, 0): rows 0 and 2, columns 0 and 1: (0 + 1 + 20 + 21) >> 2 = 10.
    EXPECT_EQ(work[0], 10);
    // (1, 0): columns 2, 3 of rows 0 and 2: (2 + 3 + 22 + 23) >> 2 = 12.
    EXPECT_EQ(work[1], 12);
    // (0, 1): row 2 and row 4, which lies past the frame: the last row 3 stands in.
    EXPECT_EQ(work[2], (20 + 21 + 30 + 31) >> 2);
    EXPECT_EQ(work[3], (22 + 23 + 32 + 33) >> 2);
}

} // namespace
