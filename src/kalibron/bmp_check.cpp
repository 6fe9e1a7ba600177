/*
 * Decides from the header, colour table and length of a BMP file whether it is a complete 8-bit
 * grey image. The path version reads the whole file into memory and passes its bytes to the byte
 * version, which does all the checking. Header fields are read only after the length is known to
 * cover them, and width and height are written only on success.
 */
#include "kalibron/bmp_check.h"

#include <cstdlib>
#include <string>

#include "kalibron/text_file.h"

namespace kalibron {

namespace {

// Joins the bytes lowest first, whatever the host's byte order or the pointer's alignment. The top
// byte is widened to unsigned before the shift, since 128 or more shifted by 24 would not fit a
// signed int.
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

BmpCheck check_grey_bmp_bytes(const std::uint8_t* d, std::size_t size, int& width, int& height) {
    if (size < 2 || d[0] != 'B' || d[1] != 'M') return BmpCheck::unreadable;
    // Covers all the fixed header reads below, the last of which ends at byte 50.
    if (size < 54) return BmpCheck::other;
    const std::uint32_t offset = u32(d + 10);
    const std::uint32_t info = u32(d + 14);
    const std::int32_t w = static_cast<std::int32_t>(u32(d + 18));
    const std::int32_t h = static_cast<std::int32_t>(u32(d + 22));
    const std::uint16_t planes = u16(d + 26), bits = u16(d + 28);
    const std::uint32_t compression = u32(d + 30);
    std::uint32_t colours = u32(d + 46);
    if (info < 40 || planes != 1 || bits != 8 || compression != 0) return BmpCheck::other;
    // A negative height is the BMP mark for rows stored top down, so only zero is refused. The
    // limits also keep the size product below small.
    if (w <= 0 || w > 16384 || h == 0 || h < -16384 || h > 16384) return BmpCheck::other;
    // A count of zero means the full table of 256 entries in a BMP header.
    if (colours == 0 || colours > 256) colours = 256;
    const std::size_t table = 14 + static_cast<std::size_t>(info);
    if (table > size || offset > size) return BmpCheck::other;
    // Every colour in the table is a grey (blue = green = red).
    for (std::uint32_t i = 0; i < colours && table + 4 * i + 3 <= offset; ++i) {
        const std::uint8_t* e = d + table + 4 * i;
        if (e[0] != e[1] || e[1] != e[2]) return BmpCheck::other;
    }
    const std::size_t rows = static_cast<std::size_t>(std::abs(h));
    // Rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes, a width of 8 stays
    // 8.
    const std::size_t row_size = (static_cast<std::size_t>(w) + 3) / 4 * 4;
    if (offset + rows * row_size > size) return BmpCheck::other;
    width = w;
    height = static_cast<int>(rows);
    return BmpCheck::grey_8bit;
}

BmpCheck check_grey_bmp(const char* path, int& width, int& height) {
    std::string bytes;
    if (!read_text_file(path, bytes)) return BmpCheck::unreadable;
    return check_grey_bmp_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                width, height);
}

} // namespace kalibron
