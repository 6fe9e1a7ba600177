// The smoothing pattern of the flat field for the smoothing strengths and directions.
#include <gtest/gtest.h>

#include "common/image/smoothing_pattern.h"

namespace {

using image::build_smoothing_pattern;
using image::SmoothingPattern;

int used_cells(const SmoothingPattern& p) {
    int n = 0;
    for (auto& row : p.cell)
        for (int v : row) n += v != 0;
    return n;
}

TEST(SmoothingPattern, StrengthZeroUsesTheCentreOnly) {
    SmoothingPattern p = build_smoothing_pattern(0, 0);
    EXPECT_EQ(used_cells(p), 1);
    EXPECT_EQ(p.cell[3][3], 1);
    EXPECT_EQ(p.first_row, 3);
    EXPECT_EQ(p.last_row, 3);
}

TEST(SmoothingPattern, StrengthOneSymmetricIsTheCentreAndItsFourNeighbours) {
    SmoothingPattern p = build_smoothing_pattern(1, 0);
    EXPECT_EQ(used_cells(p), 5);
    for (auto [r, c] : {std::pair{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}})
        EXPECT_EQ(p.cell[r][c], 1);
    EXPECT_EQ(p.first_row, 2);
    EXPECT_EQ(p.last_row, 4);
    EXPECT_EQ(p.first_column, 2);
    EXPECT_EQ(p.last_column, 4);
}

TEST(SmoothingPattern, StrengthFiveIsADiamondThreeCellsOut) {
    // Every cell with a base value of at least 1; the 3 x 3 inner cells are class 1.
    const int expected[7][7] = {
        {0, 0, 0, 2, 0, 0, 0}, {0, 2, 2, 2, 2, 2, 0}, {0, 2, 1, 1, 1, 2, 0}, {2, 2, 1, 1, 1, 2, 2},
        {0, 2, 1, 1, 1, 2, 0}, {0, 2, 2, 2, 2, 2, 0}, {0, 0, 0, 2, 0, 0, 0},
    };
    SmoothingPattern p = build_smoothing_pattern(5, 0);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(p.cell[r][c], expected[r][c]) << r << "," << c;
    EXPECT_EQ(p.first_row, 0);
    EXPECT_EQ(p.last_row, 6);
    EXPECT_EQ(p.first_column, 0);
    EXPECT_EQ(p.last_column, 6);
}

TEST(SmoothingPattern, StrengthFiveRightReachesColumnSixOnlyOnTheRight) {
    SmoothingPattern p = build_smoothing_pattern(5, 3);
    EXPECT_EQ(p.cell[3][6], 2); // base 1, favoured: 1 + 5 >= 6
    EXPECT_EQ(p.cell[3][0], 0); // base 1, halved: 1 + 2 < 6
    EXPECT_EQ(p.cell[3][1], 0); // base 3
    EXPECT_EQ(p.cell[3][2], 1); // base 5
    EXPECT_EQ(p.cell[2][2], 1); // base 4 outside the wedge: 4 + 2 >= 6
    EXPECT_EQ(p.cell[1][5], 2); // base 1 inside the wedge (r <= c, r + c >= 6)
    EXPECT_EQ(p.cell[1][1], 0); // base 1 outside
    EXPECT_EQ(p.first_column, 2);
    EXPECT_EQ(p.last_column, 6);
    EXPECT_EQ(p.first_row, 1); // r0 c3 (base 1) lies outside the wedge: 0 + 3 < 6
}

// The bounds of each direction with strength 5: the favoured side reaches three cells out, the
// other side only the cells of base 4 and more.
struct Bounds {
    int direction, first_row, last_row, first_column, last_column;
};

class DirectionBounds : public ::testing::TestWithParam<Bounds> {};

TEST_P(DirectionBounds, Strength5) {
    const Bounds& b = GetParam();
    SmoothingPattern p = build_smoothing_pattern(5, b.direction);
    EXPECT_EQ(p.first_row, b.first_row);
    EXPECT_EQ(p.last_row, b.last_row);
    EXPECT_EQ(p.first_column, b.first_column);
    EXPECT_EQ(p.last_column, b.last_column);
}

INSTANTIATE_TEST_SUITE_P(AllDirections, DirectionBounds,
                         ::testing::Values(Bounds{0, 0, 6, 0, 6}, Bounds{1, 0, 4, 1, 5},
                                           Bounds{2, 0, 4, 2, 6}, Bounds{3, 1, 5, 2, 6},
                                           Bounds{4, 2, 6, 2, 6}, Bounds{5, 2, 6, 1, 5},
                                           Bounds{6, 2, 6, 0, 4}, Bounds{7, 1, 5, 0, 4},
                                           Bounds{8, 0, 4, 0, 4}, Bounds{9, 0, 6, 0, 6}));

} // namespace
