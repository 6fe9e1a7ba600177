// The detection program's own BMP files (meteor frames and sum images, flash and background
// images): an uncompressed 8-bit Windows BMP with a 256-entry grey colour table, a 54-byte header
// whose bytes 6 and 7 hold the video brightness and contrast, and the rows from the bottom row to
// the top row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/image/output_file.h"
#include "common/platform/bmp_file.h"
#include "common/platform/grey_view.h"

namespace image {

// Size of the header and the colour table in front of the pixels.
inline constexpr std::size_t grey_bmp_pixel_offset = 1078;

// Bytes of one stored row: the width rounded up to a multiple of 4 (images of the working and
// grab sizes need no padding).
std::size_t grey_bmp_row_size(int width);

// Fills `head` (grey_bmp_pixel_offset bytes) with the file header, info header and colour table
// of a width x height image: file size 1078 + row size * height, pixel offset 1078, info header
// size 40, one plane, 8 bits, no compression, the image size, resolution and colour count fields
// 0, colour entry i = (i, i, i, 0).
void grey_bmp_header(std::uint8_t* head, int width, int height, const platform::BmpSettings& video);

// Writes `image` as a BMP file at `path`: the header, then the rows bottom-up. open_failed when
// the file cannot be created, write_failed when any write or the close failed (the partly written
// file stays on disk).
WriteStatus write_grey_bmp(const char* path, const platform::GreyView& image,
                           const platform::BmpSettings& video);

} // namespace image
