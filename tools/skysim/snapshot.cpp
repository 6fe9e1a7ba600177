/*
 * Averages a grab-size frame down to working size and stores it as an 8-bit grey BMP. Headers,
 * colour table and pixels are assembled in one zeroed buffer and written in a single call, so
 * header fields not set here stay zero. The put helpers store the low byte first, as BMP requires,
 * whatever the host's byte order.
 */
#include "skysim/snapshot.h"

#include <cstdio>
#include <vector>

namespace skysim {

namespace {

void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, unsigned v) {
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

} // namespace

bool write_snapshot_bmp(const char* path, const std::uint8_t* frame, int grab_width,
                        int grab_height, int width, int height, char* error,
                        std::size_t error_size) {
    // The grab size is taken to be a whole multiple of the working size: 768 to 384 gives 2.
    const int sx = grab_width / width, sy = grab_height / height;
    // BMP rows are padded to four bytes: a width of 382 gives 384.
    const int row = (width + 3) / 4 * 4;
    const unsigned offset = 54 + 1024;
    std::vector<std::uint8_t> file(offset + static_cast<std::size_t>(row) * height, 0);
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<unsigned>(file.size()));
    h[6] = 128; // video brightness
    h[7] = 128; // video contrast
    put32(h + 10, offset);
    put32(h + 14, 40);
    put32(h + 18, static_cast<unsigned>(width));
    put32(h + 22, static_cast<unsigned>(height));
    put16(h + 26, 1);
    put16(h + 28, 8);
    for (int i = 0; i < 256; ++i)
        h[54 + 4 * i] = h[55 + 4 * i] = h[56 + 4 * i] = static_cast<std::uint8_t>(i);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = h + offset + static_cast<std::size_t>(height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int j = 0; j < sy; ++j)
                for (int i = 0; i < sx; ++i)
                    sum += frame[static_cast<std::size_t>(y * sy + j) * grab_width + x * sx + i];
            // Integer division rounds down: 10, 11, 11 and 11 sum to 43 and give 10.
            out[x] = static_cast<std::uint8_t>(sum / (sx * sy));
        }
    }
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f != nullptr && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) std::snprintf(error, error_size, "cannot write the snapshot '%s'", path);
    return ok;
}

} // namespace skysim
