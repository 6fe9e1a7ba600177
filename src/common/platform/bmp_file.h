// BMP files of 8-bit grey images: export writes an uncompressed 8-bit Windows BMP with a 256-entry
// grey colour table, rows bottom-up and padded to 4 bytes; bytes 6 and 7 of the file (the first
// reserved word of the file header) hold the video brightness and contrast. Import reads
// uncompressed 8-bit BMP files into a new buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/core/grey_view.h"
#include "common/platform/image_buffer.h"

namespace platform {

// The video settings stored in bytes 6 and 7 of a BMP file.
struct BmpSettings {
    std::uint8_t brightness = 128;
    std::uint8_t contrast = 128;
};

inline constexpr std::size_t bmp_header_size = 54;
inline constexpr std::size_t bmp_palette_size = 1024;

// Bytes in one stored row of an 8-bit image `width` pixels wide (padded to a multiple of 4).
std::size_t bmp_row_size(int width);

// Size in bytes of the exported file of a width x height image.
std::size_t bmp_file_size(int width, int height);

// Fills `head` (bmp_header_size + bmp_palette_size bytes) with the file header, info header and
// grey colour table of a width x height image: file size, pixel offset 1078, info header size
// 40, one plane, 8 bits, no compression, bytes 6 and 7 = brightness and contrast, the image size,
// resolution and colour count fields 0, colour entry i = (i, i, i, 0).
void bmp_file_header(std::uint8_t* head, int width, int height, const BmpSettings& settings);

// Writes `image` as an 8-bit grey BMP file at `path`. False when the file cannot be created or
// written; `error` (of `error_size` bytes) then tells why. A partly written file stays on disk.
bool export_bmp(const char* path, const core::GreyView& image, const BmpSettings& settings,
                char* error, std::size_t error_size);

// Reads the 8-bit BMP file at `path` into `image` (allocated anew) and its bytes 6 and 7 into
// `settings`. Pixels become the grey of their colour table entry (for a coloured table its luma
// with the ITU-R BT.601 weights 0.299 red, 0.587 green, 0.114 blue; indices beyond the table
// read as black). Top-down files (negative height) are read too. False, with `image` empty and the
// reason in `error`, when the file cannot be read, is not an uncompressed 8-bit BMP (other depths,
// compression), or is truncated or malformed.
bool import_bmp(const char* path, ImageBuffer& image, BmpSettings& settings, char* error,
                std::size_t error_size);

// Decodes a BMP file held in memory (`size` bytes at `data`); as import_bmp.
bool decode_bmp(const std::uint8_t* data, std::size_t size, ImageBuffer& image,
                BmpSettings& settings, char* error, std::size_t error_size);

} // namespace platform
