// The check of an input image before the measurement: an uncompressed 8-bit BMP file with a grey
// colour table and all its pixel rows present.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalibron {

enum class BmpCheck {
    unreadable, // missing, unreadable, or no BMP file at all
    grey_8bit,  // an uncompressed 8-bit grey image, complete
    other,      // a BMP file of another kind (depth, compression, colours) or truncated
};

// Checks the bytes of a whole file; width and height (rows, positive) are set for grey_8bit.
BmpCheck check_grey_bmp_bytes(const std::uint8_t* data, std::size_t size, int& width, int& height);

// Checks the file at `path`.
BmpCheck check_grey_bmp(const char* path, int& width, int& height);

} // namespace kalibron
