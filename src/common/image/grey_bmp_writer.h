// The detection program's own BMP files (meteor frames and sum images, flash and background
// images): an uncompressed 8-bit Windows BMP with a 256-entry grey colour table, a 54-byte header
// whose bytes 6 and 7 hold the video brightness and contrast, and the rows from the bottom row to
// the top row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/core/grey_view.h"
#include "common/image/output_file.h"
#include "common/platform/bmp_file.h"

namespace image {

// Writes `image` as a BMP file at `path`: the header, then the rows bottom-up. open_failed when
// the file cannot be created, write_failed when any write or the close failed (an older file of
// the path is then kept as it was; output_file.h).
WriteStatus write_grey_bmp(const char* path, const core::GreyView& image,
                           const platform::BmpSettings& video);

} // namespace image
