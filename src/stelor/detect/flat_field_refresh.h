// The flat field refresh: two rows per frame take the noise level of their accumulator, smoothed
// with the smoothing pattern near the mask border and near dead pixels.
#pragma once

#include <cstdint>

#include "common/image/smoothing_pattern.h"
#include "stelor/detect/noise_tables.h"
#include "stelor/detect/raw_window_band.h"

namespace stelor::detect {

// Rows refreshed for learning counter c: from 2 ((c - 3) mod h) up to 2 ((c - 2) mod h), h =
// height / 2; an end below the start means up to height. Empty for c <= h.
RowRange flat_field_rows(int learning_counter, int height);

// The images the refresh works on.
struct FlatFieldImages {
    int width = 0;
    int height = 0;
    const std::uint32_t* accumulator = nullptr;
    const std::uint8_t* mask = nullptr;
    std::uint8_t* flat = nullptr; // whole noise levels (the flat-field file and windows)
    float* noise_level = nullptr; // the noise levels the ratio divides by (grey levels)
    float floor_level = quantisation_floor_level; // their least value (quantisation_floor)
};

// Smoothed level of the pixel (x, y) whose own level is p: each used neighbour cell (r, c) with
// shift s, at row y - r + 3 and column x - c + 3 inside the image, with level v raises p by
// (v - p + s) >> s when p < v; a masked neighbour or one with v < 2 flags the pixel. A flagged
// pixel (not while initialising) becomes 255 above 170, 10 below 3, else p + ((p + 1) >> 1).
// The result is at least 10.
int smoothed_level(const FlatFieldImages& images, const image::SmoothingPattern& pattern, int x,
                   int y, int p, bool initialising);

// The widest frame the row-wise refresh handles; wider frames take the pixel-wise one.
constexpr int max_refresh_width = 1024;

// Refreshes the rows: flat = noise_level_byte(accumulator) and noise level =
// noise_level_grey(accumulator) (no lower than the quantisation floor); with smoothing on
// (FlatFieldSmooth not 0) each pixel whose mask is not 0 is then smoothed on the whole levels,
// and a smoothed level above the pixel's own noise level replaces it. Pixel by pixel.
void refresh_flat_field_reference(const FlatFieldImages& images,
                                  const image::SmoothingPattern& pattern, bool smoothing,
                                  bool initialising, RowRange rows);

// The same refresh a row at a time, all pixels of a row through one cell after the other; the
// result equals the pixel-wise refresh.
void refresh_flat_field(const FlatFieldImages& images, const image::SmoothingPattern& pattern,
                        bool smoothing, bool initialising, RowRange rows);

} // namespace stelor::detect
