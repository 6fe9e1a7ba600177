// The background ring and the pixel sum of a track point.
#include <gtest/gtest.h>

#include <vector>

#include "stelor/detect/point_brightness.h"

namespace {

using namespace stelor::detect;

constexpr int W = 64, H = 48;

// Radius 4.5 for a maximum star diameter of 5: the ring starts at (5, 0) (4.5 rounds up), holds
// no two equal neighbours and does not end on its start.
TEST(BackgroundRing, OffsetsOnTheCircle) {
    BackgroundRing ring = make_background_ring(5.0f);
    ASSERT_GT(ring.count, 20);
    EXPECT_EQ(ring.dx[0], 5);
    EXPECT_EQ(ring.dy[0], 0);
    for (int k = 1; k < ring.count; ++k)
        EXPECT_FALSE(ring.dx[k] == ring.dx[k - 1] && ring.dy[k] == ring.dy[k - 1]);
    EXPECT_FALSE(ring.dx[ring.count - 1] == ring.dx[0] && ring.dy[ring.count - 1] == ring.dy[0]);
    // A small ring (diameter 0: radius 2) has many repeats dropped.
    BackgroundRing small = make_background_ring(0.0f);
    EXPECT_LT(small.count, ring.count);
    EXPECT_EQ(small.dx[0], 2);
}

// The background is the mean of the middle ranks: a bright star on the ring does not lift it.
TEST(PointBackground, MiddleRanksIgnoreOutliers) {
    std::vector<std::uint8_t> frame(W * H, 40);
    BackgroundRing ring = make_background_ring(5.0f);
    frame[20 * W + 25] = 250; // on the ring at (+5, 0)
    frame[20 * W + 15] = 0;   // and at (-5, 0)
    EXPECT_EQ(point_background(frame.data(), W, H, ring, 20.7f, 20.2f, false), 40);
}

// Near the border only the offsets inside count; the extrapolating variant scales the mean up by
// the missing share, at most 255.
TEST(PointBackground, ExtrapolatesMissingOffsets) {
    std::vector<std::uint8_t> frame(W * H, 100);
    BackgroundRing ring = make_background_ring(5.0f);
    int inside = 0;
    for (int k = 0; k < ring.count; ++k)
        if (ring.dx[k] >= 0) ++inside;
    EXPECT_EQ(point_background(frame.data(), W, H, ring, 0.0f, 20.0f, false), 100);
    const int expected = 100 + (ring.count - inside) * 100 / ring.count;
    EXPECT_EQ(point_background(frame.data(), W, H, ring, 0.0f, 20.0f, true), expected);
    std::vector<std::uint8_t> bright(W * H, 200);
    EXPECT_EQ(point_background(bright.data(), W, H, ring, 0.0f, 20.0f, true), 255);
}

// The pixel sum adds pixel - background over every pixel within the ring's radius of the point
// (4.5 for stars of 5 pixels), the dimmer ones and those below the background too, as the
// reference stars' sums do; a faint point gives at least 50.
TEST(PointPixelSum, SumsTheWholeLightWithinTheRingsRadius) {
    const BackgroundRing ring = make_background_ring(5.0f);
    ASSERT_FLOAT_EQ(ring.radius_px, 4.5f);
    std::vector<std::uint8_t> frame(W * H, 30);
    frame[20 * W + 20] = 130;
    frame[20 * W + 21] = 90;
    frame[21 * W + 20] = 40;  // dim wing: counts
    frame[18 * W + 20] = 20;  // below the background: counts negative
    frame[20 * W + 24] = 200; // 3.6 from the point: inside
    frame[20 * W + 25] = 200; // 4.6: outside
    frame[16 * W + 17] = 200; // (3.4, 4.9) away: outside
    EXPECT_FLOAT_EQ(point_pixel_sum(frame.data(), W, H, ring, 20.4f, 20.9f, 30),
                    100.0f + 60.0f + 10.0f - 10.0f + 170.0f);
    std::vector<std::uint8_t> flat(W * H, 30);
    EXPECT_FLOAT_EQ(point_pixel_sum(flat.data(), W, H, ring, 3.0f, 3.0f, 30), 50.0f);
    // In the corner only the pixels inside the image count.
    std::vector<std::uint8_t> corner(W * H, 10);
    EXPECT_FLOAT_EQ(point_pixel_sum(corner.data(), W, H, ring, 0.0f, 0.0f, 0), 10.0f * 22.0f);
}

} // namespace
