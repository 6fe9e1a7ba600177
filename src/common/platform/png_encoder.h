// PNG files of 8-bit grey images, encoded into memory through libspng (one grey channel, eight
// bits, no interlacing). The web page serves the screen, the graphs and the sum images this way.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/grey_view.h"

namespace platform {

// How hard zlib works: 1 fastest .. 9 smallest.
inline constexpr int png_fast_compression = 1;

// Encodes `image` as a grey PNG file into `png` (replaced). `compression_level` is zlib's 1..9.
// False, with `png` empty, for an empty view, a failed encoder or short memory.
bool encode_grey_png(const core::GreyView& image, int compression_level,
                     std::vector<std::uint8_t>& png);

} // namespace platform
