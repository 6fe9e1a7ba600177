#include "common/image/grey_bmp_writer.h"

namespace image {

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

} // namespace

std::size_t grey_bmp_row_size(int width) {
    return (static_cast<std::size_t>(width < 0 ? 0 : width) + 3) & ~static_cast<std::size_t>(3);
}

void grey_bmp_header(std::uint8_t* head, int width, int height,
                     const platform::BmpSettings& video) {
    for (std::size_t i = 0; i < grey_bmp_pixel_offset; ++i) head[i] = 0;
    std::size_t pixels = grey_bmp_row_size(width) * static_cast<std::size_t>(height);
    head[0] = 'B';
    head[1] = 'M';
    put32(head + 2, static_cast<std::uint32_t>(grey_bmp_pixel_offset + pixels));
    head[6] = video.brightness;
    head[7] = video.contrast;
    put32(head + 10, static_cast<std::uint32_t>(grey_bmp_pixel_offset));
    put32(head + 14, 40);
    put32(head + 18, static_cast<std::uint32_t>(width));
    put32(head + 22, static_cast<std::uint32_t>(height));
    put16(head + 26, 1);
    put16(head + 28, 8);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* entry = head + 54 + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
}

WriteStatus write_grey_bmp(const char* path, const platform::GreyView& image,
                           const platform::BmpSettings& video) {
    OutputFile file;
    if (!file.open(path)) return WriteStatus::open_failed;
    if (image.pixels == nullptr || image.width < 1 || image.height < 1) {
        file.close();
        return WriteStatus::write_failed;
    }
    std::uint8_t head[grey_bmp_pixel_offset];
    grey_bmp_header(head, image.width, image.height, video);
    bool ok = file.write(head, sizeof head);
    const std::uint8_t padding[4] = {};
    std::size_t pad = grey_bmp_row_size(image.width) - static_cast<std::size_t>(image.width);
    for (int y = image.height - 1; ok && y >= 0; --y) {
        ok = file.write(image.row(y), static_cast<std::size_t>(image.width)) &&
             file.write(padding, pad);
    }
    if (!file.close()) ok = false;
    return ok ? WriteStatus::ok : WriteStatus::write_failed;
}

} // namespace image
