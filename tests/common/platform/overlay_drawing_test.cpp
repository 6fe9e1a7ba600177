// The diamond and line primitives on small views, including clipping at every edge.
#include "common/platform/overlay_drawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A small image with a stride wider than its width, so that rows are told apart correctly and
// no write lands in the padding.
class Canvas {
  public:
    Canvas(int width, int height, std::uint8_t fill = 0)
        : bytes_(static_cast<size_t>((width + 3) * height), fill) {
        // view_ keeps a raw pointer into bytes_, so bytes_ must not be resized after construction.
        // The three extra bytes per row are the padding that padding_untouched() inspects.
        view_.pixels = bytes_.data();
        view_.width = width;
        view_.height = height;
        view_.stride = width + 3;
    }
    const core::GreyView& view() const { return view_; }
    // Indexes by stride without a width check, which lets padding_untouched() read columns past
    // the visible width.
    std::uint8_t at(int x, int y) const {
        return bytes_[static_cast<size_t>(y * view_.stride + x)];
    }
    // Finds pixels by their difference from background, so a canvas built with another fill needs
    // that fill passed in, and drawing in the background value goes unnoticed.
    Pixels lit(std::uint8_t background = 0) const {
        Pixels set;
        for (int y = 0; y < view_.height; ++y)
            for (int x = 0; x < view_.width; ++x)
                if (at(x, y) != background) set.insert({x, y});
        return set;
    }
    bool padding_untouched(std::uint8_t fill = 0) const {
        for (int y = 0; y < view_.height; ++y)
            for (int x = view_.width; x < view_.stride; ++x)
                if (at(x, y) != fill) return false;
        return true;
    }

  private:
    std::vector<std::uint8_t> bytes_;
    core::GreyView view_;
};

// A diamond of size n reaches n - 1 pixels from its centre, counted as |dx| + |dy|. Size 3 gives a
// ring of the 8 pixels at distance 2, or 13 pixels when filled.
TEST(DrawDiamond, RingsAndFilledDiamonds) {
    {
        Canvas c(9, 9);
        platform::draw_diamond(c.view(), 4, 4, 3, 255, false);
        EXPECT_EQ(c.lit(),
                  (Pixels{{4, 6}, {5, 5}, {6, 4}, {5, 3}, {4, 2}, {3, 3}, {2, 4}, {3, 5}}));
        EXPECT_EQ(c.at(4, 2), 255);
    }
    {
        Canvas c(9, 9);
        platform::draw_diamond(c.view(), 4, 4, 3, 7, true);
        Pixels expected;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                if (std::abs(x - 4) + std::abs(y - 4) <= 2) expected.insert({x, y});
        EXPECT_EQ(c.lit(), expected);
        EXPECT_EQ(c.at(4, 4), 7);
    }
    {
        Canvas c(5, 5);
        platform::draw_diamond(c.view(), 2, 2, 1, 255, false);
        // At size 1 the ring is empty and the filled form is the centre alone. Sizes 0 and -4
        // light no further pixel.
        EXPECT_TRUE(c.lit().empty());
        platform::draw_diamond(c.view(), 2, 2, 1, 255, true);
        EXPECT_EQ(c.lit(), (Pixels{{2, 2}}));
        platform::draw_diamond(c.view(), 2, 2, 0, 9, true);
        platform::draw_diamond(c.view(), 2, 2, -4, 9, false);
        EXPECT_EQ(c.lit(), (Pixels{{2, 2}}));
    }
}

TEST(DrawDiamond, ClippedAtTheEdges) {
    Canvas c(4, 3);
    platform::draw_diamond(c.view(), 0, 0, 3, 255, false);
    // The full ring has 8 pixels; around the corner (0, 0) three of them fall inside the view.
    EXPECT_EQ(c.lit(), (Pixels{{0, 2}, {2, 0}, {1, 1}}));
    Canvas d(4, 3);
    // Size 7 reaches distance 6, and the farthest corner (0, 0) is 3 + 2 = 5 away, so the 4x3 view
    // fills up.
    platform::draw_diamond(d.view(), 3, 2, 7, 255, true);
    platform::draw_diamond(d.view(), -100, 50, 7, 255, true);
    // With a centre at the limit of int, adding the size would overflow, so clipping has to cope
    // with that before any pixel address is formed.
    platform::draw_diamond(d.view(), 2147483647, -2147483647, 3, 255, true);
    EXPECT_EQ(d.lit().size(), 12u);
    EXPECT_TRUE(d.padding_untouched());
}

// The last two arguments of draw_line() select the arrow and additive drawing. Without an arrow, a
// line from x = 10 to 15 covers 10 to 14.
TEST(DrawLine, HorizontalLineLeavesOutTheEndPoint) {
    Canvas c(20, 20);
    platform::draw_line(255, c.view(), 10, 10, 15, 10, false, false);
    EXPECT_EQ(c.lit(), (Pixels{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}));
}

TEST(DrawLine, ArrowBarAndBarbs) {
    Canvas c(20, 20);
    platform::draw_line(255, c.view(), 10, 10, 15, 10, true, false);
    const Pixels lit = c.lit();
    for (int y = 8; y <= 12; ++y) EXPECT_TRUE(lit.count({10, y})) << y;
    EXPECT_TRUE(lit.count({15, 10}));
    // The barbs run back to the left of the end, one above the line and one below.
    bool above = false, below = false;
    for (const auto& [x, y] : lit) {
        // Keeping x strictly between 10 and 15 leaves out the bar at the start and the tip, so
        // just the barbs can set these flags.
        if (x < 15 && x > 10 && y < 10) above = true;
        if (x < 15 && x > 10 && y > 10) below = true;
        EXPECT_LE(x, 15);
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
    // End point, four barb pixels on each side, five line pixels and the bar (which shares
    // (10, 10) with the line).
    EXPECT_EQ(lit.count({11, 9}) + lit.count({11, 11}), 2u);
    EXPECT_EQ(lit, (Pixels{{10, 8},
                           {10, 9},
                           {10, 10},
                           {10, 11},
                           {10, 12},
                           {11, 10},
                           {12, 10},
                           {13, 10},
                           {14, 10},
                           {15, 10},
                           {14, 10},
                           {13, 9},
                           {12, 9},
                           {11, 9},
                           {13, 11},
                           {12, 11},
                           {11, 11}}));
}

TEST(DrawLine, DiagonalAndSteepLines) {
    Canvas c(10, 10);
    platform::draw_line(1, c.view(), 0, 0, 3, 3, false, false);
    // The diagonal does light its end point (3, 3), unlike the vertical line below, which stops at
    // (2, 4), one short of its end.
    EXPECT_EQ(c.lit(), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    Canvas d(10, 10);
    platform::draw_line(1, d.view(), 2, 8, 2, 3, false, false);
    EXPECT_EQ(d.lit(), (Pixels{{2, 8}, {2, 7}, {2, 6}, {2, 5}, {2, 4}}));
}

// A line of zero length has no direction for a bar or barbs to follow, so even the arrow form
// leaves the view unchanged.
TEST(DrawLine, EqualEndPointsDrawNothing) {
    Canvas c(10, 10);
    platform::draw_line(255, c.view(), 4, 4, 4, 4, true, false);
    platform::draw_line(255, c.view(), 4, 4, 4, 4, false, true);
    EXPECT_TRUE(c.lit().empty());
}

TEST(DrawLine, AdditiveSaturates) {
    Canvas c(6, 3, 100);
    platform::draw_line(200, c.view(), 0, 1, 3, 1, false, true);
    // 100 + 200 = 300 is held at 255; wrapping in a byte would give 44. The end point (3, 1) keeps
    // its 100.
    EXPECT_EQ(c.at(0, 1), 255);
    EXPECT_EQ(c.at(2, 1), 255);
    EXPECT_EQ(c.at(3, 1), 100);
    platform::draw_line(20, c.view(), 0, 0, 3, 0, false, true);
    EXPECT_EQ(c.at(1, 0), 120);
    // Without the additive flag the value replaces the 120 left by the line before.
    platform::draw_line(5, c.view(), 0, 0, 3, 0, false, false);
    EXPECT_EQ(c.at(1, 0), 5);
}

TEST(DrawLine, ClippedOutsideTheView) {
    Canvas c(8, 6);
    platform::draw_line(255, c.view(), -5, 2, 20, 2, true, false);
    platform::draw_line(255, c.view(), 3, -40, 3, 40, true, false);
    platform::draw_line(255, c.view(), -100, -100, -50, -60, true, false);
    const Pixels lit = c.lit();
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(lit.count({x, 2}));
    for (int y = 0; y < 6; ++y) EXPECT_TRUE(lit.count({3, y}));
    // Row 2 gives 8 pixels and column 3 gives 6, sharing (3, 2): 13. The bars and arrowheads lie
    // outside the view, as does the whole third line.
    EXPECT_EQ(lit.size(), 13u);
    EXPECT_TRUE(c.padding_untouched());
}

} // namespace
