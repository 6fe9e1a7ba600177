/*
 * Exposes a decoded BMP through pointers into buffer_, so the image must not be used after
 * release.
 */
#include "common/image/bmp_import.h"

#include "common/platform/bmp_file.h"

namespace image {

bool BmpImport::import(const char* path, ImportedImage& image) {
    platform::BmpSettings settings;
    char error[160];
    // On failure the caller's image is left unchanged and the error text is dropped.
    if (!platform::import_bmp(path, buffer_, settings, error, sizeof error)) return false;
    core::GreyView view = buffer_.view();
    image.width = view.width;
    image.height = view.height;
    image.bits_per_pixel = platform::ImageBuffer::bits_per_pixel;
    image.pixels = view.pixels;
    image.stride = view.stride;
    return true;
}

void BmpImport::release(ImportedImage& image) {
    buffer_.release();
    image = ImportedImage{};
}

} // namespace image
