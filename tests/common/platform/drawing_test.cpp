/*
 * Tests the drawing functions by reading back the pixels they set. The fixture places a small view
 * inside a larger buffer filled with a guard value; tests draw on the view, collect the pixels
 * that have the foreground value and compare them with expected sets or counts. After each test
 * the fixture checks the border, so a test of clipping needs no check of its own for writes
 * outside. The last test reads the font table directly.
 */
#include "common/platform/drawing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "common/platform/font_8x16.h"
#include "common/platform/image_buffer.h"

namespace platform {
namespace {

// Differs from the ink, from the background 30 and from the cleared 0, so a stray write of one of
// those shows.
constexpr std::uint8_t guard = 7;
constexpr std::uint8_t ink = 200;

// A small view inside a larger buffer whose border must never change: every drawing call is
// made on the view, and the border shows any write outside it.
class DrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(buffer.allocate(40, 36));
        clear(buffer.view(), guard);
        // Leaves 8 columns free on the left and right and 10 rows above and below. A write just
        // past the end of a row lands in the border, not in the next row of the view.
        ASSERT_TRUE(make_child(buffer.view(), 8, 10, width, height, view));
        clear(view, 0);
        colours.foreground = ink;
        colours.background = 30;
    }

    // Runs after each test of this fixture and stops at the first damaged pixel.
    void TearDown() override {
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 40; ++x) {
                bool inside = x >= 8 && x < 8 + width && y >= 10 && y < 10 + height;
                if (!inside) {
                    ASSERT_EQ(buffer.view().row(y)[x], guard)
                        << "write outside at " << x << "," << y;
                }
            }
    }

    std::uint8_t at(int x, int y) const { return view.row(y)[x]; }

    // Collects foreground pixels only; text background and cleared pixels do not count.
    std::set<std::pair<int, int>> inked() const {
        std::set<std::pair<int, int>> points;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == ink) points.insert({x, y});
        return points;
    }

    static constexpr int width = 24;
    static constexpr int height = 16;
    ImageBuffer buffer;
    core::GreyView view;
    DrawColours colours;
};

TEST_F(DrawingTest, DotsAreClipped) {
    draw_dot(view, colours, 0, 0);
    draw_dot(view, colours, width - 1, height - 1);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {width, 0}, {0, height}, {INT_MIN, INT_MAX}})
        draw_dot(view, colours, x, y);
    EXPECT_EQ(inked(), (std::set<std::pair<int, int>>{{0, 0}, {width - 1, height - 1}}));
}

TEST_F(DrawingTest, LinesIncludeBothEndsAndStepAlongTheLongerAxis) {
    draw_line(view, colours, 2, 3, 7, 3);
    EXPECT_EQ(inked().size(), 6u);
    clear(view, 0);
    draw_line(view, colours, 5, 1, 5, 9);
    EXPECT_EQ(inked().size(), 9u);
    clear(view, 0);
    draw_line(view, colours, 0, 0, 6, 3); // one pixel per column, rounded rows
    // The exact row is half the column, and halves round up: column 1 gives 0.5 and row 1, column
    // 3 gives 1.5 and row 2.
    EXPECT_EQ(inked(), (std::set<std::pair<int, int>>{
                           {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}));
    clear(view, 0);
    draw_line(view, colours, 6, 3, 0, 0); // the same pixels backwards
    EXPECT_EQ(inked().size(), 7u);
    EXPECT_EQ(at(0, 0), ink);
    EXPECT_EQ(at(6, 3), ink);
    clear(view, 0);
    draw_line(view, colours, 4, 4, 4, 4);
    EXPECT_EQ(inked(), (std::set<std::pair<int, int>>{{4, 4}}));
}

TEST_F(DrawingTest, LinesCrossingTheEdgesKeepTheirPixelsInside) {
    draw_line(view, colours, -10, 5, 40, 5);
    EXPECT_EQ(inked().size(), static_cast<std::size_t>(width));
    clear(view, 0);
    // The visible part of a long diagonal matches the same diagonal drawn from inside.
    draw_line(view, colours, -100, -100, 100, 100);
    std::set<std::pair<int, int>> clipped = inked();
    clear(view, 0);
    draw_line(view, colours, 0, 0, 15, 15);
    EXPECT_EQ(clipped, inked());
    clear(view, 0);
    // The distance between these ends does not fit in an int, so this covers the arithmetic as
    // well as the clipping.
    draw_line(view, colours, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    draw_line(view, colours, INT_MAX, 0, INT_MIN, 3);
    draw_line(view, colours, -50, -3, 60, -1); // wholly above the view
    // The first two lines set at most one pixel per column and the third sets none, so 48 is the
    // limit.
    EXPECT_LE(inked().size(), static_cast<std::size_t>(2 * width));
}

TEST_F(DrawingTest, RectangleOutlineAndFillShareTheirCorners) {
    draw_rectangle(view, colours, 9, 8, 2, 3); // corners in any order
    auto outline = inked();
    // Columns 2 to 9 and rows 3 to 8 make 8 by 6. The two sides add only 4 rows each, since their
    // corners already belong to the top and bottom edges.
    EXPECT_EQ(outline.size(), 2u * 8 + 2u * 4);
    EXPECT_TRUE(outline.count({2, 3}) && outline.count({9, 8}) && outline.count({9, 3}));
    EXPECT_EQ(at(5, 5), 0);
    clear(view, 0);
    fill_rectangle(view, colours, 2, 3, 9, 8);
    EXPECT_EQ(inked().size(), 8u * 6);
    clear(view, 0);
    fill_rectangle(view, colours, -5, -5, 100, 2);
    // Rows -5 to 2 are cut to 0 to 2, which leaves three full rows.
    EXPECT_EQ(inked().size(), static_cast<std::size_t>(width * 3));
    clear(view, 0);
    draw_rectangle(view, colours, -1, -1, width, height); // the frame around the view: invisible
    EXPECT_TRUE(inked().empty());
}

TEST_F(DrawingTest, CircleLiesOnItsRadiusWithFourfoldSymmetry) {
    // The circle covers columns 5 to 17 and rows 1 to 13 and so fits in the view; clipping would
    // break the symmetry checked below.
    const int cx = 11, cy = 7, r = 6;
    draw_circle(view, colours, cx, cy, r, r);
    auto points = inked();
    ASSERT_FALSE(points.empty());
    for (auto [x, y] : points) {
        double d = std::hypot(x - cx, y - cy);
        EXPECT_NEAR(d, r, 0.6) << x << "," << y;
        // Mirrors each point about the centre: column 17 must have its partner in column 5.
        EXPECT_TRUE(points.count({2 * cx - x, y}) && points.count({x, 2 * cy - y}));
    }
    for (auto p : {std::pair{cx + r, cy}, {cx - r, cy}, {cx, cy + r}, {cx, cy - r}})
        EXPECT_TRUE(points.count(p));
    EXPECT_EQ(at(cx, cy), 0);
}

TEST_F(DrawingTest, ArcsRunCounterClockwiseFromTheirStartAngle) {
    const int cx = 11, cy = 7, r = 5;
    draw_circle(view, colours, cx, cy, r, r);
    auto whole = inked();
    struct Case {
        double start, end;
        bool (*in)(int dx, int dy);
    };
    // Rows grow downwards, so the upper half has a negative or zero dy. Both end angles belong to
    // the arc, which is why the conditions include zero.
    Case cases[] = {
        {0, 90, [](int dx, int dy) { return dx >= 0 && dy <= 0; }},   // upper right
        {90, 180, [](int dx, int dy) { return dx <= 0 && dy <= 0; }}, // upper left
        {270, 90, [](int dx, int dy) { return dx >= 0; }},            // right half, across 0
        {-90, 90, [](int dx, int dy) { return dx >= 0; }},            // the same span
        {0, 360, [](int, int) { return true; }},
    };
    for (const Case& c : cases) {
        clear(view, 0);
        draw_arc(view, colours, cx, cy, r, r, c.start, c.end);
        auto arc = inked();
        std::set<std::pair<int, int>> expected;
        // The expected pixels are picked from the full circle, so an arc may not round differently
        // from it.
        for (auto [x, y] : whole)
            if (c.in(x - cx, y - cy)) expected.insert({x, y});
        EXPECT_EQ(arc, expected) << c.start << ".." << c.end;
    }
}

TEST_F(DrawingTest, EllipsesAndDegenerateRadii) {
    draw_circle(view, colours, 11, 7, 9, 3);
    auto e = inked();
    // The extremes lie at 11 plus and minus 9 and at 7 plus and minus 3.
    EXPECT_TRUE(e.count({20, 7}) && e.count({2, 7}) && e.count({11, 4}) && e.count({11, 10}));
    clear(view, 0);
    draw_circle(view, colours, 5, 5, 0, 0);
    EXPECT_EQ(inked(), (std::set<std::pair<int, int>>{{5, 5}}));
    clear(view, 0);
    draw_circle(view, colours, 5, 5, 0, 2); // a vertical stroke
    // Rows 3 to 7, both ends included.
    EXPECT_EQ(inked().size(), 5u);
    clear(view, 0);
    draw_circle(view, colours, 5, 5, -1, 3);
    draw_circle(view, colours, 5, 5, INT_MAX, INT_MAX);
    // A band this wide would cross the view, yet nothing is drawn: such a radius is refused, not
    // clipped. A negative radius and an angle that is not a number also draw nothing.
    fill_disc(view, colours, 5, 5, INT_MAX, 2);
    draw_arc(view, colours, 5, 5, 3, 3, NAN, 90);
    EXPECT_TRUE(inked().empty());
}

TEST_F(DrawingTest, DiscCoversItsOutlineAndItsArea) {
    const int cx = 11, cy = 7, r = 6;
    draw_circle(view, colours, cx, cy, r, r);
    auto outline = inked();
    clear(view, 0);
    fill_disc(view, colours, cx, cy, r, r);
    auto disc = inked();
    for (auto p : outline) EXPECT_TRUE(disc.count(p));
    for (auto [x, y] : disc) EXPECT_LE(std::hypot(x - cx, y - cy), r + 0.6);
    // The area is about 113 pixels, and counting whole pixels may miss it by 15 percent, about 17.
    EXPECT_NEAR(static_cast<double>(disc.size()), M_PI * r * r, 0.15 * M_PI * r * r);
    clear(view, 0);
    // The farthest pixel, 23,15, is about 27.5 from the centre, within the radius of 30.
    fill_disc(view, colours, 0, 0, 30, 30); // larger than the view: all of it
    EXPECT_EQ(inked().size(), static_cast<std::size_t>(width * height));
}

TEST_F(DrawingTest, TextFillsEightBySixteenCellsWithTheBackgroundBehind) {
    colours.background = 30;
    draw_text(view, colours, 3, 0, "Ab");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool in_cells = x >= 3 && x < 19;
            if (!in_cells) {
                EXPECT_EQ(at(x, y), 0) << x << "," << y;
                continue;
            }
            // The first cell covers columns 3 to 10 and the second 11 to 18.
            const std::uint8_t* glyph = font_8x16_glyphs[x < 11 ? 0x41 : 0x62];
            int c = (x - 3) % 8;
            // The highest bit is the leftmost pixel: column 5 is c = 2 and tests 0x20.
            bool set = (glyph[y] & (0x80 >> c)) != 0;
            EXPECT_EQ(at(x, y), set ? ink : 30) << x << "," << y;
        }
}

TEST_F(DrawingTest, TextIsClippedOnAllSides) {
    draw_text(view, colours, -4, -3, "MMMM");
    // Cells at x -4, 4, 12, 20: the last one is cut at the right edge, the first at the left,
    // and the top three glyph rows are above the view.
    for (int y = 0; y < 13; ++y) {
        // Column 0 is the fifth column of a cell starting at -4, hence 0x80 >> 4. Column 23 is the
        // fourth of the cell at 20, hence 0x80 >> 3.
        EXPECT_EQ(at(0, y), (font_8x16_glyphs['M'][y + 3] & 0x08) ? ink : 30) << y;
        EXPECT_EQ(at(23, y), (font_8x16_glyphs['M'][y + 3] & 0x10) ? ink : 30) << y;
    }
    // The cells end after row 12, so the background must not reach row 13.
    EXPECT_EQ(at(5, 13), 0);
    draw_text(view, colours, INT_MIN, INT_MAX, "x");
    // The second cell would start beyond INT_MAX. These calls have no expected pixels; they must
    // return and leave the border alone.
    draw_text(view, colours, INT_MAX - 3, 0, "xyz");
    draw_text(view, colours, 0, 0, nullptr);
}

TEST(Font, PrintableGlyphsAreDrawnAndTheDegreeSignIsItsOwn) {
    // Runs from 0x21 to 0x7E; the space is checked separately below and must be blank.
    for (int c = 0x21; c < 0x7F; ++c) {
        bool any = false;
        for (int r = 0; r < font_cell_height; ++r) any = any || font_8x16_glyphs[c][r] != 0;
        EXPECT_TRUE(any) << "blank glyph for " << static_cast<char>(c);
    }
    for (int r = 0; r < font_cell_height; ++r) EXPECT_EQ(font_8x16_glyphs[' '][r], 0);
    EXPECT_NE(std::memcmp(font_8x16_glyphs[0xF8], font_8x16_glyphs['o'], 16), 0);
    // The degree sign is a small ring high in the cell: nothing in the lower half.
    int top = 0, bottom = 0;
    // Adds up the set bits, one for each pixel of the glyph.
    for (int r = 0; r < 8; ++r) top += __builtin_popcount(font_8x16_glyphs[0xF8][r]);
    for (int r = 8; r < 16; ++r) bottom += __builtin_popcount(font_8x16_glyphs[0xF8][r]);
    EXPECT_GT(top, 4);
    EXPECT_EQ(bottom, 0);
    EXPECT_NE(std::memcmp(font_8x16_glyphs['A'], font_8x16_glyphs['B'], 16), 0);
}

} // namespace
} // namespace platform
