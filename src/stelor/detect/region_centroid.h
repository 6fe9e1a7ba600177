// The sub-pixel centre of a region of interest: the ratio-weighted mean of the 4-connected pixels
// above half the recognition threshold around the region's head, in a fixed 21 x 21 window.
#pragma once

namespace stelor::detect {

// Half width of the centroid window (21 x 21 pixels).
constexpr int centroid_half_window = 10;

// Moves (x, y) by the ratio-weighted mean offset of the pixels reached by a 4-connected fill from
// (floor x, floor y) over the pixels of the window whose ratio exceeds 0.5 T and that lie inside
// the W x H ratio image. Leaves (x, y) alone when the fill sums to nothing.
void region_centroid(const float* snr, int width, int height, float threshold, float& x, float& y);

} // namespace stelor::detect
