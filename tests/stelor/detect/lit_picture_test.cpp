// The lit-picture test of the flash check: a cell is lit by 1/32 of its pixels, the picture by a
// quarter of its cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "stelor/detect/lit_picture.h"

namespace {

using stelor::detect::lit_cell_size;
using stelor::detect::picture_lit;

// Sets per_cell pixels of every 16 x 16 cell inside [x0, x1) x [y0, y1) above the threshold (the
// first ones of the cell in scan order); the rest of the picture stays below it.
std::vector<float> lit_rectangle(int w, int h, int x0, int y0, int x1, int y1, int per_cell) {
    std::vector<float> snr(static_cast<size_t>(w) * h, 0.5f);
    for (int cy = y0; cy < y1; cy += lit_cell_size)
        for (int cx = x0; cx < x1; cx += lit_cell_size) {
            int n = 0;
            for (int y = cy; y < std::min(y1, cy + lit_cell_size); ++y)
                for (int x = cx; x < std::min(x1, cx + lit_cell_size); ++x)
                    if (n++ < per_cell) snr[static_cast<size_t>(y) * w + x] = 2.0f;
        }
    return snr;
}

TEST(LitPicture, QuarterOfTheCellsWithAThirtySecondOfTheirPixels) {
    constexpr int W = 384, H = 288; // 24 x 18 cells
    const struct {
        const char* what;
        int x0, y0, x1, y1, per_cell;
        bool lit;
    } cases[] = {
        {"whole picture", 0, 0, W, H, 256, true},
        {"left quarter of the columns", 0, 0, 96, H, 256, true},
        {"one cell column short of a quarter", 0, 0, 80, H, 256, false},
        {"whole picture, 8 pixels a cell", 0, 0, W, H, 8, true},
        {"whole picture, 7 pixels a cell", 0, 0, W, H, 7, false},
        {"a bright blob of 64 x 64", 100, 100, 164, 164, 256, false},
    };
    for (const auto& c : cases) {
        const std::vector<float> snr = lit_rectangle(W, H, c.x0, c.y0, c.x1, c.y1, c.per_cell);
        EXPECT_EQ(picture_lit(snr.data(), W, H, 1.5f), c.lit) << c.what;
    }
}

TEST(LitPicture, NtscPictureAndEmptyInput) {
    // 320 x 240: 20 x 15 cells; the lower 3 rows of cells (60 of 300) are not a quarter, 75
    // cells are.
    constexpr int W = 320, H = 240;
    std::vector<float> snr = lit_rectangle(W, H, 0, 192, W, H, 256);
    EXPECT_FALSE(picture_lit(snr.data(), W, H, 1.0f));
    snr = lit_rectangle(W, H, 0, 176, W, H, 256);
    for (int y = 176; y < 192; ++y)
        for (int x = 240; x < W; ++x) snr[static_cast<size_t>(y) * W + x] = 0.0f;
    EXPECT_TRUE(picture_lit(snr.data(), W, H, 1.0f)) << "15 more cells: 75 of 300";
    EXPECT_FALSE(picture_lit(nullptr, W, H, 1.0f));
}

} // namespace
