// The meteor band file (".bnd"): the band pixels of every frame of a meteor. All integers are
// 16-bit little-endian: the frame count n (written as -n for grab scale 2); the band header (the
// pixel bytes per frame, the number of row entries r, the first grabbed row, then r pairs of first
// column and pixel count); then n blocks of the band pixels, one per frame in time order.
#pragma once

#include <cstdint>

#include "common/image/output_file.h"
#include "stelor/output/meteor_band.h"

namespace stelor::output {

// Largest pixel count per frame that the 16-bit header field holds (read as unsigned).
inline constexpr long max_band_frame_pixels = 65535;

// Writes the band file at `path` for `frame_count` frames (each of rows `stride` bytes apart, top
// row first) grabbed at `scale`. write_failed also for a band too large for its header field.
image::WriteStatus write_band_file(const char* path, const BandGeometry& band,
                                   const std::uint8_t* const* frames, int frame_count, int stride,
                                   int scale);

} // namespace stelor::output
