/*
 * Writes the pixels of one band, cut out of a series of frames, into a binary file behind a header
 * that describes the band's rows. A single flag carries success through the steps, so the first
 * failure skips the remaining writes but still reaches the close.
 */
#include "stelor/output/band_file.h"

#include <memory>
#include <new>

namespace stelor::output {

image::WriteStatus write_band_file(const char* path, const BandGeometry& band,
                                   const std::uint8_t* const* frames, int frame_count, int stride,
                                   int scale) {
    image::OutputFile file;
    if (!file.open(path)) return image::WriteStatus::open_failed;
    bool ok = file.write_int16(scale == 2 ? -frame_count : frame_count);
    // 65535 pixels still fit the unsigned 16-bit field; 65536 would be stored as 0 and make the
    // frame blocks unreadable.
    ok = ok && band.pixel_count <= max_band_frame_pixels;
    std::unique_ptr<std::uint8_t[]> block;
    if (ok && band.pixel_count > 0) {
        block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(band.pixel_count)]);
        ok = block != nullptr;
    }
    ok = ok && file.write_int16(static_cast<int>(band.pixel_count)) &&
         file.write_int16(band.entry_count) && file.write_int16(band.first_row);
    for (int i = 0; ok && i < band.entry_count; ++i) {
        ok = file.write_int16(band.entries[i].first_column) &&
             file.write_int16(band.entries[i].pixel_count);
    }
    for (int f = 0; ok && f < frame_count; ++f) {
        // An empty band has no block allocated, so the file ends after its header.
        if (band.pixel_count == 0) continue;
        extract_band(band, frames[f], stride, block.get());
        ok = file.write(block.get(), static_cast<std::size_t>(band.pixel_count));
    }
    if (!file.close()) ok = false;
    return ok ? image::WriteStatus::ok : image::WriteStatus::write_failed;
}

} // namespace stelor::output
