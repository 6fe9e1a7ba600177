/*
 * Checks the band of pixels around a meteor's track, which reaches 30 pixels beyond both ends and
 * 15 to either side. build_band turns the track into a first row and one run of columns for each
 * row, clipped to the frame, and extract_band then copies those runs out of a frame. Upright bands
 * are compared with numbers worked out by hand, a slanted one with a direct test of each pixel
 * position.
 */
#include "stelor/output/meteor_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The track is given in unscaled frame coordinates; the expected rows and columns are in the
// grabbed image, larger by the scale.
struct BandCase {
    const char* what;
    int x1, y1, x2, y2;
    int scale;
    int first_row, entry_count;
    int first_column, pixel_count; // of every entry
};

// Tracks along a row: the band is an upright rectangle, the same run in every row.
TEST(MeteorBand, UprightBandsInTheFrameAndAtItsEdges) {
    // "inside" spans columns 70 to 230, which are 161 pixels, and rows 85 to 115, which are 31. At
    // the top, rows -10 to 20 are clipped to 0 to 20, leaving 21; at the right, columns 270 to 410
    // end at 383, leaving 114. Scale 2 doubles each number after the clipping, so 21 rows become
    // 42.
    const BandCase cases[] = {
        {"inside", 100, 100, 200, 100, 1, 85, 31, 70, 161},
        {"backwards", 200, 100, 100, 100, 1, 85, 31, 70, 161},
        {"one point", 50, 50, 50, 50, 1, 35, 31, 20, 61},
        {"at the top: first row 0", 100, 5, 200, 5, 1, 0, 21, 70, 161},
        {"at the bottom", 100, 280, 200, 280, 1, 265, 23, 70, 161},
        {"at the left: column 0", 5, 100, 100, 100, 1, 85, 31, 0, 131},
        {"at the right", 300, 100, 380, 100, 1, 85, 31, 270, 114},
        {"grab scale 2", 100, 100, 200, 100, 2, 170, 62, 140, 322},
        {"grab scale 2 at the top", 100, 5, 200, 5, 2, 0, 42, 140, 322},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        stelor::output::BandGeometry band;
        ASSERT_TRUE(stelor::output::build_band(c.x1, c.y1, c.x2, c.y2, 384, 288, c.scale, band));
        EXPECT_EQ(band.first_row, c.first_row);
        ASSERT_EQ(band.entry_count, c.entry_count);
        for (int i = 0; i < band.entry_count; ++i) {
            EXPECT_EQ(band.entries[i].first_column, c.first_column) << "entry " << i;
            EXPECT_EQ(band.entries[i].pixel_count, c.pixel_count) << "entry " << i;
        }
        // The total is the sum over the runs; callers size the output of extract_band by it.
        EXPECT_EQ(band.pixel_count, static_cast<long>(c.entry_count) * c.pixel_count);
    }
}

// A slanted track: each row's run must match the rectangle (30 beyond both ends, 15 to either
// side), computed here directly from the pixel positions, within the one pixel that the
// outline's rounding may cost.
TEST(MeteorBand, SlantedBandFollowsTheRectangle) {
    const int x1 = 60, y1 = 40, x2 = 250, y2 = 200;
    stelor::output::BandGeometry band;
    ASSERT_TRUE(stelor::output::build_band(x1, y1, x2, y2, 384, 288, 1, band));
    const double length = std::hypot(x2 - x1, y2 - y1);
    // The unit vector along the track. Its products with a pixel's offset from the start give the
    // distance along the track and the distance to the side.
    const double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
    int rows_checked = 0;
    for (int i = 0; i < band.entry_count; ++i) {
        int row = band.first_row + i;
        int low = 1000, high = -1;
        for (int x = 0; x < 384; ++x) {
            double along = (x - x1) * ux + (row - y1) * uy;
            double across = -(x - x1) * uy + (row - y1) * ux;
            if (along >= -30 && along <= length + 30 && std::fabs(across) <= 15) {
                low = std::min(low, x);
                high = std::max(high, x);
            }
        }
        if (high < 0) continue; // a corner row that only the rounding reaches
        ++rows_checked;
        const stelor::output::BandEntry& e = band.entries[i];
        EXPECT_NEAR(e.first_column, low, 1) << "row " << row;
        EXPECT_NEAR(e.first_column + e.pixel_count - 1, high, 1) << "row " << row;
    }
    // The band covers about 222 rows, so this makes sure that the loop did not skip its
    // comparisons.
    EXPECT_GT(rows_checked, 200);
    // The corner rows bound the band.
    double cx[4], cy[4];
    stelor::output::band_corners(x1, y1, x2, y2, cx, cy);
    double top = std::min({cy[0], cy[1], cy[2], cy[3]});
    double bottom = std::max({cy[0], cy[1], cy[2], cy[3]});
    // The corners are neither rounded nor clipped. The comparison holds because this band lies
    // wholly inside the frame: 9.2 and 230.8 give the rows 9 and 231.
    EXPECT_EQ(band.first_row, std::lround(top));
    EXPECT_EQ(band.first_row + band.entry_count - 1, std::lround(bottom));
}

TEST(MeteorBand, CornersLieAtTheExtendedEnds) {
    double cx[4], cy[4];
    stelor::output::band_corners(100, 100, 200, 100, cx, cy);
    // The corners go round the outline, two at the start and then two at the end, so neighbours in
    // the arrays share an edge.
    const double ex[4] = {70, 70, 230, 230}, ey[4] = {115, 85, 85, 115};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cx[i], ex[i], 1e-9) << i;
        EXPECT_NEAR(cy[i], ey[i], 1e-9) << i;
    }
}

TEST(MeteorBand, ExtractsTheEntriesOfAFrame) {
    stelor::output::BandGeometry band;
    // Rows -5 to 25 and columns -20 to 42 are clipped to 26 rows of the full 40 columns, so the
    // clipped start is covered too.
    ASSERT_TRUE(stelor::output::build_band(10, 10, 12, 10, 40, 30, 1, band));
    std::uint8_t frame[30][40];
    // The largest value is 29 * 7 + 39 = 242, so nothing wraps within a byte.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) frame[y][x] = static_cast<std::uint8_t>(y * 7 + x);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(band.pixel_count));
    stelor::output::extract_band(band, &frame[0][0], 40, out.data());
    std::size_t k = 0;
    for (int i = 0; i < band.entry_count; ++i)
        for (int j = 0; j < band.entries[i].pixel_count; ++j)
            EXPECT_EQ(out[k++], frame[band.first_row + i][band.entries[i].first_column + j]);
    // The runs lie in the output one behind the other without gaps and fill it exactly.
    EXPECT_EQ(k, out.size());
}

TEST(MeteorBand, RefusesHeightsBeyondTheTableOtherScalesAndPointsOutside) {
    stelor::output::BandGeometry band;
    EXPECT_FALSE(
        stelor::output::build_band(1, 1, 2, 2, 384, stelor::output::max_band_rows + 1, 1, band));
    EXPECT_FALSE(stelor::output::build_band(1, 1, 2, 2, 384, 288, 3, band));
    EXPECT_FALSE(stelor::output::build_band(-1, 1, 2, 2, 384, 288, 1, band));
    // Column 384 is the first one outside, as the columns run from 0 to 383.
    EXPECT_FALSE(stelor::output::build_band(1, 1, 384, 2, 384, 288, 1, band));
    EXPECT_FALSE(stelor::output::build_band(1, 1, 2, 2000000000, 384, 288, 1, band));
    // A refused band has no entries, so a loop over it does nothing.
    EXPECT_EQ(band.entry_count, 0);
}

} // namespace
