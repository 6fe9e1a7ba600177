// The burnt-in time stamp: digit values decode by the reading rule, and the drawn digits are
// the digit bitmaps at the cell centre for both grab scales.
#include "skysim/time_stamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace skysim;

TEST(TimeStamp, DigitsDecodeToTheFrameTime) {
    // PAL frame times are exact; the largest fraction the digits hold is 0.96 s, so an NTSC
    // frame at .99 s reads 0.03 s early (less than a frame).
    const struct {
        double t, tolerance;
    } cases[] = {{0.0, 1e-9},      {0.04, 1e-9},      {0.48, 1e-9},
                 {0.96, 1e-9},     {3599.52, 1e-9},   {45296.68, 1e-9},
                 {86399.96, 1e-9}, {5025.99, 0.0301}, {77.0333, 0.01}};
    for (const auto& c : cases) {
        const double t = c.t;
        int d[14];
        stamp_digits(2020, 8, 12, t, d);
        EXPECT_EQ(10 * d[0] + d[1], 20);
        EXPECT_EQ(10 * d[2] + d[3], 8);
        EXPECT_EQ(10 * d[4] + d[5], 12);
        const int h = 10 * d[6] + d[7], m = 10 * d[8] + d[9];
        const double s = 10 * d[10] + d[11] + d[12] / 5.0 + d[13] / 50.0 - 0.02;
        EXPECT_NEAR(h * 3600 + m * 60 + s, t, c.tolerance + 1e-6) << t;
        for (int v : d) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 9);
        }
    }
}

TEST(TimeStamp, DrawnDigitsAreTheBitmapsAtTheCellCentre) {
    for (int scale : {1, 2}) {
        const int w = 384 * scale, h = 288 * scale;
        std::vector<uint8_t> frame(static_cast<size_t>(w) * h, 40);
        int xs[14], ys[14], digits[14];
        for (int i = 0; i < 14; ++i) xs[i] = 10 + 24 * i, ys[i] = 250, digits[i] = i % 10;
        draw_stamp(frame.data(), w, h, scale, xs, ys, digits, 220);
        for (int i = 0; i < 14; ++i) {
            // The patch the reader takes: every scale-th pixel from (scale x, scale y).
            for (int r = 0; r < 20; ++r) {
                for (int c = 0; c < 20; ++c) {
                    const uint8_t v =
                        frame[static_cast<size_t>(scale * (ys[i] + r)) * w + scale * (xs[i] + c)];
                    bool on = false;
                    if (r >= 2 && r < 18 && c >= 2 && c < 18)
                        on = (kDigitRows[digits[i]][r - 2] >> (15 - (c - 2))) & 1;
                    ASSERT_EQ(v, on ? 220 : 8) << "scale " << scale << " digit " << i;
                }
            }
        }
    }
}

TEST(TimeStamp, CellsAreClippedAtTheFrameEdge) {
    std::vector<uint8_t> frame(384 * 288, 40);
    int xs[14], ys[14], digits[14] = {};
    for (int i = 0; i < 14; ++i) xs[i] = 375, ys[i] = 280;
    draw_stamp(frame.data(), 384, 288, 1, xs, ys, digits, 220);
    EXPECT_EQ(frame[287 * 384 + 383], 8);
}

} // namespace
