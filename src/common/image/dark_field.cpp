/*
 * Loads a dark field in two separate passes over the same file: the video settings come from the
 * raw header bytes, then the import decodes the pixels. The decoded image is accepted only with 8
 * bits per pixel and exactly the requested size, and its rows are copied into the caller's buffer.
 * Once the import has succeeded, both ways out release its image.
 */
#include "common/image/dark_field.h"

#include <cstdio>
#include <cstring>

namespace image {

bool read_stored_settings(const char* path, VideoSettings& settings) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t head[8];
    std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head) return false;
    settings.brightness = head[6];
    settings.contrast = head[7];
    return true;
}

bool read_dark_field(const char* path, int width, int height, ImageImport& import,
                     std::uint8_t* dark, VideoSettings& stored, core::MessageSink& sink) {
    char text[400];
    // The result is not used: if the header cannot be read, stored keeps the caller's values and
    // the import alone decides whether loading fails.
    read_stored_settings(path, stored);
    ImportedImage image;
    if (!import.import(path, image)) {
        std::snprintf(text, sizeof text, "\nERROR: Could not open darkfield '%s' for read!\n",
                      path);
        sink.message(text);
        return false;
    }
    if (image.width != width || image.height != height || image.bits_per_pixel != 8 ||
        !image.pixels || image.stride < width) {
        import.release(image);
        std::snprintf(text, sizeof text,
                      "\nERROR: Darkfield '%s' is not a supported BMP file type!\n", path);
        sink.message(text);
        std::snprintf(text, sizeof text,
                      "       An uncompressed 8-bit Windows-BMP-File of %i x %i pixels is "
                      "expected.\n",
                      width, height);
        sink.message(text);
        return false;
    }
    // The rows in dark follow each other without gaps, while the source rows may be padded: with
    // width 5 and stride 8, row 2 is copied from byte 16 to byte 10.
    for (int y = 0; y < height; ++y)
        std::memcpy(dark + static_cast<long>(y) * width, image.pixels + y * image.stride,
                    static_cast<std::size_t>(width));
    import.release(image);
    return true;
}

} // namespace image
