/*
 * Writes a grey image as a BMP file: header and colour table in one block, then the rows from the
 * last to the first, each followed by its padding. The first failed write ends the row loop, but
 * the file is still closed.
 */
#include "common/image/grey_bmp_writer.h"

namespace image {

WriteStatus write_grey_bmp(const char* path, const core::GreyView& image,
                           const platform::BmpSettings& video) {
    OutputFile file;
    if (!file.open(path)) return WriteStatus::open_failed;
    if (image.pixels == nullptr || image.width < 1 || image.height < 1) {
        file.close();
        return WriteStatus::write_failed;
    }
    std::uint8_t head[platform::bmp_header_size + platform::bmp_palette_size];
    platform::bmp_file_header(head, image.width, image.height, video);
    bool ok = file.write(head, sizeof head);
    const std::uint8_t padding[4] = {};
    // BMP rows end on a multiple of four bytes: a width of 5 needs 3 padding bytes, a width of 384
    // none.
    std::size_t pad = platform::bmp_row_size(image.width) - static_cast<std::size_t>(image.width);
    for (int y = image.height - 1; ok && y >= 0; --y) {
        ok = file.write(image.row(y), static_cast<std::size_t>(image.width)) &&
             file.write(padding, pad);
    }
    if (!file.close()) ok = false;
    return ok ? WriteStatus::ok : WriteStatus::write_failed;
}

} // namespace image
