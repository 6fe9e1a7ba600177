// The noise map's learning: flat field and sensitivity refresh rows, the smoothing near the mask
// border, and the undoing of detections.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

#include <vector>

#include "common/image/flat_field.h"
#include "common/image/smoothing_pattern.h"
#include "stelor/detect/detection_undo.h"
#include "stelor/detect/flat_field_refresh.h"
#include "stelor/detect/pass_fixture.h"
#include "stelor/detect/sensitivity.h"

namespace {

using namespace stelor::detect;

struct RowsCase {
    int counter, first, end;
};

TEST(RefreshRows, FlatFieldTwoRowsPerFrameAfterHalfAFrameHeight) {
    const RowsCase cases[] = {
        {144, 0, 0},     // not above H / 2 = 144
        {145, 284, 286}, // 2 * (142 mod 144) .. 2 * (143 mod 144)
        {146, 286, 288}, // the end wraps to 0: up to H
        {147, 0, 2},     {290, 286, 288}, {291, 0, 2},
    };
    for (const auto& k : cases) {
        RowRange r = flat_field_rows(k.counter, 288);
        EXPECT_EQ(r.first, k.first) << k.counter;
        EXPECT_EQ(r.end, k.end) << k.counter;
    }
}

TEST(RefreshRows, SensitivityTwoRowsPerFrame) {
    const RowsCase cases[] = {{1, 0, 2}, {2, 2, 4}, {120, 238, 240}, {121, 0, 2}, {240, 238, 240}};
    for (const auto& k : cases) {
        RowRange r = sensitivity_rows(k.counter, 240);
        EXPECT_EQ(r.first, k.first) << k.counter;
        EXPECT_EQ(r.end, k.end) << k.counter;
    }
}

// A 16 x 12 field, columns 0..3 masked, the rest at one level. Accumulator values are given in
// grey level² (the accumulator counts 1/4096 of them).
class Smoothing : public ::testing::Test {
  protected:
    static constexpr int w = 16, h = 12;
    std::vector<std::uint32_t> acc = std::vector<std::uint32_t>(w * h, 0);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(w * h, 255);
    std::vector<std::uint8_t> flat = std::vector<std::uint8_t>(w * h, 0);
    std::vector<float> level = std::vector<float>(w * h, 0.0f);
    image::SmoothingPattern pattern = image::build_smoothing_pattern(1, 0);

    void field(std::uint32_t grey2) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                mask[y * w + x] = x < 4 ? 0 : 255;
                acc[y * w + x] = x < 4 ? image::masked_accumulator : 4096 * grey2;
            }
    }
    FlatFieldImages images() {
        return FlatFieldImages{w, h, acc.data(), mask.data(), flat.data(), level.data()};
    }
    void refresh(bool initialising) {
        refresh_flat_field(images(), pattern, true, initialising, RowRange{0, h});
    }
    int at(int x, int y) const { return flat[y * w + x]; }
};

TEST_F(Smoothing, MaskBorderMakesPixelsLessSensitive) {
    struct Case {
        std::uint32_t accumulator;
        int level, border, inside;
    };
    const Case cases[] = {
        {45, 20, 30, 20}, // 20 + ((20 + 1) >> 1)
        {4445, 200, 255, 200},
        {1, 3, 10, 10}, // 3 + 2 = 5, then at least 10
        {0, 1, 10, 10},
    };
    for (const auto& k : cases) {
        field(k.accumulator);
        refresh(false);
        ASSERT_EQ(noise_level_byte(4096 * k.accumulator), k.level);
        EXPECT_EQ(at(4, 5), k.border) << k.level;
        EXPECT_EQ(at(10, 5), k.inside) << k.level;
        EXPECT_EQ(at(2, 5), 1) << k.level; // masked pixels take level 1
    }
}

TEST_F(Smoothing, LevelTwoNextToTheBorderBecomesTen) {
    field(0); // neighbours at level 1 do not pull it up
    EXPECT_EQ(smoothed_level(images(), pattern, 4, 5, 2, false), 10);
}

TEST_F(Smoothing, WhileInitialisingTheBorderFlagIsIgnored) {
    field(45);
    refresh(true);
    EXPECT_EQ(at(4, 5), 20);
}

TEST_F(Smoothing, BrighterNeighbourPullsTheLevelUp) {
    field(45);
    acc[5 * w + 11] = 4096 * 400; // level 60 right of (10, 5)
    refresh(false);
    EXPECT_EQ(at(10, 5), 20 + ((60 - 20 + 1) >> 1));
    EXPECT_EQ(at(11, 5), 60);
}

// An odd difference shows the rounding of the pull: level 20 next to level 21 becomes
// 20 + ((21 - 20 + 1) >> 1) = 21 (without the rounding term it would stay 20), in both the plain
// and the fast refresh.
TEST_F(Smoothing, ThePullRoundsAnOddDifferenceUp) {
    field(45);
    int brighter = -1;
    for (int a = 45; a < 65535 && brighter < 0; ++a)
        if (noise_level_byte(4096u * a) == 21) brighter = a;
    ASSERT_GE(brighter, 0);
    acc[5 * w + 11] = 4096u * brighter;
    refresh(false);
    EXPECT_EQ(at(10, 5), 21);
    std::fill(flat.begin(), flat.end(), 0);
    refresh_flat_field_reference(images(), pattern, true, false, RowRange{0, h});
    EXPECT_EQ(at(10, 5), 21);
}

TEST_F(Smoothing, WithoutSmoothingTheLevelIsTakenAsItIs) {
    field(1);
    refresh_flat_field(images(), pattern, false, false, RowRange{0, h});
    EXPECT_EQ(at(4, 5), 3);
    EXPECT_EQ(at(10, 5), 3);
    EXPECT_FLOAT_EQ(level[5 * w + 10], 3.0f);
}

// With smoothing the whole smoothed level replaces a lower noise level (the border's 1.5 times
// and the least level of 10 hold for the ratio too); a pixel the smoothing leaves alone keeps its
// noise level with the fraction the whole level drops.
TEST_F(Smoothing, SmoothedLevelsReachTheNoiseLevel) {
    field(50); // 3 sqrt(50) = 21.2
    refresh(false);
    EXPECT_EQ(at(10, 5), 21);
    EXPECT_FLOAT_EQ(level[5 * w + 10], 3.0f * std::sqrt(50.0f));
    EXPECT_EQ(at(4, 5), 21 + 11);
    EXPECT_FLOAT_EQ(level[5 * w + 4], 32.0f);
    EXPECT_FLOAT_EQ(level[5 * w + 2], 1.0f); // masked
}

TEST(UndoDetections, RestoresBlocksOfRegionMembersAndStaticsAndCountsRejected) {
    const int w = 10, h = 8;
    std::vector<std::uint32_t> backup(w * h, 1), acc(w * h, 9);
    std::vector<std::uint32_t> counts(w * h, 0);
    SensitivityCounts sensitivity{counts.data(), 1};
    Candidate list[4];
    // Region member at (4.6, 3.2): rows 2..4, columns 3..5.
    list[0].pixel = 3 * w + 4;
    list[0].x = 4.6f;
    list[0].y = 3.2f;
    list[0].moving = 1;
    // A rejected moving candidate, twice at the same pixel.
    list[1].pixel = 7 * w + 9;
    list[1].x = 9;
    list[1].y = 7;
    list[1].moving = 1;
    list[2] = list[1];
    // A static candidate in the corner: rows 0..1, columns 0..1.
    list[3].pixel = 0;
    list[3].moving = 0;
    undo_detections(list, 4, 3, 2, backup.data(), acc.data(), w, h, sensitivity);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool restored = (y >= 2 && y <= 4 && x >= 3 && x <= 5) || (y <= 1 && x <= 1);
            EXPECT_EQ(acc[y * w + x], restored ? 1 : 9) << x << "," << y;
        }
    EXPECT_EQ(counts[7 * w + 9], 2u);
    EXPECT_EQ(sensitivity.maximum, 2u);
}

TEST(SensitivityImage, ScalesCountsToTheMaximum) {
    std::vector<std::uint32_t> counts = {0, 1, 2, 4};
    SensitivityCounts s{counts.data(), 4};
    std::vector<std::uint8_t> image(4, 9);
    refresh_sensitivity(s, 2, 2, RowRange{0, 2}, image.data());
    EXPECT_EQ(image, (std::vector<std::uint8_t>{0, 63, 127, 255}));
}

} // namespace

namespace {

// The row-wise refresh against the pixel-wise one on random accumulators and masks, for every
// strength and direction, at the image border and inside.
TEST(FlatFieldRefresh, RowWiseEqualsPixelWise) {
    pipeline_testing::Random random(77);
    const int w = 40, h = 12;
    std::vector<std::uint32_t> acc(w * h);
    std::vector<std::uint8_t> mask(w * h), flat_a(w * h), flat_b(w * h);
    std::vector<float> level_a(w * h), level_b(w * h);
    for (int smooth = 0; smooth <= 5; ++smooth) {
        for (int direction = 0; direction <= 8; ++direction) {
            for (int i = 0; i < w * h; ++i) {
                mask[i] = random.below(8) == 0 ? 0 : 255;
                acc[i] = mask[i] == 0 ? image::masked_accumulator
                                      : static_cast<std::uint32_t>(random.below(9000 * 4096));
            }
            const image::SmoothingPattern pattern =
                image::build_smoothing_pattern(smooth, direction);
            for (bool initialising : {false, true}) {
                for (RowRange rows : {RowRange{0, 2}, RowRange{5, 7}, RowRange{10, 12}}) {
                    std::fill(flat_a.begin(), flat_a.end(), 0);
                    std::fill(flat_b.begin(), flat_b.end(), 0);
                    refresh_flat_field_reference(FlatFieldImages{w, h, acc.data(), mask.data(),
                                                                 flat_a.data(), level_a.data()},
                                                 pattern, true, initialising, rows);
                    refresh_flat_field(FlatFieldImages{w, h, acc.data(), mask.data(), flat_b.data(),
                                                       level_b.data()},
                                       pattern, true, initialising, rows);
                    ASSERT_EQ(flat_a, flat_b) << smooth << " " << direction << " " << rows.first;
                    ASSERT_EQ(level_a, level_b) << smooth << " " << direction << " " << rows.first;
                }
            }
        }
    }
}

} // namespace
