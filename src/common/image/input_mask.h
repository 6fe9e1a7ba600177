// The input mask: a 1-bit Windows BMP file that says which pixels take part in the detection.
// Shared by the detection program and the reference star tool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/core/message_sink.h"

namespace image {

// The 14-byte file header, the header buffer behind it and the largest pixel data offset that
// fits into both.
constexpr std::size_t mask_file_header_size = 14;
constexpr std::size_t mask_header_buffer_size = 1100;
constexpr std::size_t mask_pixel_offset_limit = mask_file_header_size + mask_header_buffer_size;

enum class MaskStatus {
    ok,
    not_bmp,     // the signature is not "BM"
    unsupported, // size, planes, depth, compression or pixel offset not accepted
    short_data,  // the file ends before the header or the pixel data are complete
};

// Bytes of one stored mask row: one bit per pixel, padded to whole 32-bit words (48 for 384
// pixels, 40 for 320).
std::size_t mask_row_bytes(int width);

// Checks the first `size` bytes of a mask file (at least up to the pixel data offset): signature
// "BM", then a pixel data offset between 34 and 1114, width = `width`, height = `height`
// (positive, rows bottom-up), 1 plane, 1 bit per pixel, no compression. The colour table is not
// looked at. On success sets pixel_offset.
MaskStatus check_mask_header(const std::uint8_t* header, std::size_t size, int width, int height,
                             std::uint32_t& pixel_offset);

// Expands the packed rows that stand at the start of mask (height rows of mask_row_bytes(width),
// bottom row first, most significant bit leftmost) in place into width * height bytes, 255 for
// a set bit (the pixel takes part) and 0 for a clear one, top row first.
void expand_mask(std::uint8_t* mask, int width, int height);

// Decodes a whole mask file held in memory into width * height bytes.
MaskStatus decode_input_mask(const std::uint8_t* file, std::size_t size, int width, int height,
                             std::uint8_t* mask);

// Who reads the mask: the detection program prints "Reading input mask ... " and "ok!\n" and
// starts each error with a line feed; the reference star tool prints only its errors, without the
// leading line feed.
enum class MaskReader { detection_program, reference_star_tool };

// Reads the input mask file `path` of width x height pixels into mask (width * height bytes).
// Reports progress and errors to sink as the reader's style says; false on any error.
bool read_input_mask(const char* path, int width, int height, std::uint8_t* mask,
                     core::MessageSink& sink, MaskReader reader);

} // namespace image
