/*
 * Builds the input mask as one byte per pixel and packs it into a 1-bit BMP. stamp_mask starts
 * with every pixel taking part and clears a rectangle for each stamp digit; write_mask_bmp then
 * turns nonzero bytes into set bits, in a buffer that holds the complete file. The mask passed on
 * must match the width and height exactly, or nothing is written.
 */
#include "skysim/stamp_mask.h"

#include <algorithm>
#include <cstdio>

namespace skysim {

namespace {

constexpr int kCell = 20; // a digit cell, working pixels

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace

void stamp_mask(const Scenario& sc, std::vector<uint8_t>& mask) {
    const int w = working_width(sc.standard), h = working_height(sc.standard);
    mask.assign(static_cast<size_t>(w) * h, 255);
    if (!sc.timestamp) return;
    for (int i = 0; i < kStampDigits; ++i) {
        // The rectangle is clipped to the picture, and its right and lower ends are exclusive. A
        // digit at x = 100 clears columns 99 to 120, which is the 20-pixel cell plus one pixel on
        // either side.
        const int x0 = std::max(0, sc.stamp_x[i] - kStampMaskMargin);
        const int y0 = std::max(0, sc.stamp_y[i] - kStampMaskMargin);
        const int x1 = std::min(w, sc.stamp_x[i] + kCell + kStampMaskMargin);
        const int y1 = std::min(h, sc.stamp_y[i] + kCell + kStampMaskMargin);
        for (int y = y0; y < y1; ++y)
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(y) * w + x0,
                      mask.begin() + static_cast<std::ptrdiff_t>(y) * w + x1, uint8_t{0});
    }
}

bool write_mask_bmp(const char* path, const std::vector<uint8_t>& mask, int width, int height,
                    char* error, size_t error_size) {
    // BMP rows must fill whole 32-bit words. Requiring this of the width means that the packed
    // rows need no padding: 384 pixels give 48 bytes.
    if (width <= 0 || height <= 0 || width % 32 != 0 ||
        mask.size() != static_cast<size_t>(width) * height) {
        std::snprintf(error, error_size, "a mask must be a whole number of 32-pixel words wide");
        return false;
    }
    const uint32_t row_bytes = static_cast<uint32_t>(width) / 8;
    const uint32_t pixel_offset = 14 + 40 + 8; // file header, info header, two palette entries
    const uint32_t data_bytes = row_bytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> file(pixel_offset + data_bytes, 0);
    uint8_t* f = file.data();
    f[0] = 'B';
    f[1] = 'M';
    put32(f + 2, static_cast<uint32_t>(file.size()));
    put32(f + 10, pixel_offset);
    put32(f + 14, 40);
    put32(f + 18, static_cast<uint32_t>(width));
    put32(f + 22, static_cast<uint32_t>(height));
    put16(f + 26, 1);
    put16(f + 28, 1);
    put32(f + 34, data_bytes);
    put32(f + 46, 2);
    // Palette: 0 black (masked), 1 white (takes part).
    f[58] = f[59] = f[60] = 255;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = f + pixel_offset + static_cast<size_t>(height - 1 - y) * row_bytes;
        // The leftmost pixel of a byte is its highest bit: x = 10 sets 0x20 in byte 1. Unset bits
        // stay zero from the buffer's initial fill.
        for (int x = 0; x < width; ++x)
            if (mask[static_cast<size_t>(y) * width + x] != 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::snprintf(error, error_size, "cannot create input mask '%s'", path);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first in the condition so that the file is closed after a short write too.
    if (std::fclose(out) != 0 || !written) {
        std::snprintf(error, error_size, "cannot write input mask '%s'", path);
        return false;
    }
    return true;
}

} // namespace skysim
