// The dark field: an 8-bit BMP image in full grab size, subtracted from every grabbed frame. The
// file is decoded by the platform's BMP import; this reader checks and copies what it delivers and
// recovers the video settings stored in the file header.
#pragma once

#include <cstdint>

#include "common/core/message_sink.h"

namespace image {

// Video brightness and contrast, 0..255 each.
struct VideoSettings {
    int brightness = 128;
    int contrast = 128;
};

// An image as the platform's BMP import hands it over: rows from the top, `stride` bytes apart.
struct ImportedImage {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    const std::uint8_t* pixels = nullptr;
    long stride = 0;
};

// The platform's BMP import: decodes a file into an image buffer of its own, which stays valid
// until release().
class ImageImport {
  public:
    virtual ~ImageImport() = default;
    // False when the file cannot be opened or decoded.
    virtual bool import(const char* path, ImportedImage& image) = 0;
    virtual void release(ImportedImage& image) = 0;
};

// Reads bytes 6 and 7 of a file (the first reserved word of the BMP file header) as brightness
// and contrast. False, and settings unchanged, when the file cannot be opened or is shorter.
bool read_stored_settings(const char* path, VideoSettings& settings);

// Reads the dark field `path` of width x height pixels (the full grab size) into dark through the
// import, and its stored video settings. On failure reports "\nERROR: Could not open darkfield
// '%s' for read!\n" (import failed) or the "not a supported BMP file type" lines (size or depth
// wrong) to sink and returns false.
bool read_dark_field(const char* path, int width, int height, ImageImport& import,
                     std::uint8_t* dark, VideoSettings& stored, core::MessageSink& sink);

} // namespace image
