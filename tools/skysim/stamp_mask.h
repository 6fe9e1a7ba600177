// The input mask of a simulated night with a burnt-in time stamp: the stamp's digits change every
// frame and would otherwise be taken for moving objects, so its cells are masked out, as an
// observer masks the stamp of a real camera.
#pragma once

#include "skysim/scenario.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skysim {

/// Margin (working pixels) masked around each 20 x 20 digit cell.
constexpr int kStampMaskMargin = 1;

/// The mask at working size, row by row from the top: 0 on and around the time stamp's digit
/// cells, 255 elsewhere (every pixel 255 without a time stamp).
void stamp_mask(const Scenario& sc, std::vector<uint8_t>& mask);

/// Writes `mask` (working width x height bytes, 255 = the pixel takes part) as the detection
/// program's input mask file: an uncompressed 1-bit BMP, rows bottom-up, a set bit for a pixel
/// that takes part.
bool write_mask_bmp(const char* path, const std::vector<uint8_t>& mask, int width, int height,
                    char* error, size_t error_size);

} // namespace skysim
