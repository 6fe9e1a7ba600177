// The image import of the input image readers, done with the platform's BMP import.
#pragma once

#include "common/image/dark_field.h"
#include "common/platform/image_buffer.h"

namespace image {

class BmpImport final : public ImageImport {
  public:
    // Decodes an 8-bit BMP file into a buffer of its own, valid until release().
    bool import(const char* path, ImportedImage& image) override;
    void release(ImportedImage& image) override;

  private:
    platform::ImageBuffer buffer_;
};

} // namespace image
