// The zoom window of the selection: 4x magnified, bilinearly sampled, with adjustable contrast.
#pragma once

#include "common/core/grey_view.h"

namespace kalibron::measure {

constexpr int zoom_size_px = 80;

// Median level of the pixels of the 21 x 21 square around (x, y) that lie inside the image: the
// smallest level whose cumulative count reaches half the pixel count (integer division).
int median_level(const core::GreyView& image, int x, int y);

// Bilinear value at (xs, ys), 0 <= xs <= W - 1, 0 <= ys <= H - 1; at the last column or row the
// missing neighbour is the edge pixel itself.
double bilinear_sample(const core::GreyView& image, double xs, double ys);

// Draws the 80 x 80 zoom of the working image around (x, y) into `zoom`: sample (x - 10 + j/4,
// y - 10 + i/4), 0 outside the image, stretched about the median by the contrast factor
// (m + e (v - m), clamped to 0..255; a factor within 0.1 of 1 is set to 1 and not stretched).
// With the crosshair, row 40 outside columns 35..45 and column 40 outside rows 35..45 get
// 255 - invert.
void draw_zoom(const core::GreyView& image, float x, float y, int invert, bool crosshair,
               double& contrast, const core::GreyView& zoom);

} // namespace kalibron::measure
