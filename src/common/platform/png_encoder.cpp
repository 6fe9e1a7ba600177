/*
 * Encodes a grey view into a PNG held in memory. The encoder gets its options and header first,
 * then the rows from top to bottom, and its finished buffer is copied into the caller's vector.
 * The vector is cleared at the start and filled only at the end, so a failure on the way leaves it
 * empty.
 */
#include "common/platform/png_encoder.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Frees the encoder context on every path.
struct Context {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    ~Context() {
        if (ctx != nullptr) spng_ctx_free(ctx);
    }
};

} // namespace

bool encode_grey_png(const core::GreyView& image, int compression_level,
                     std::vector<std::uint8_t>& png) {
    png.clear();
    // A stride below the width would make neighbouring rows overlap.
    if (image.pixels == nullptr || image.width < 1 || image.height < 1 ||
        image.stride < image.width)
        return false;
    Context c;
    if (c.ctx == nullptr) return false;
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    if (spng_set_option(c.ctx, SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
        spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_LEVEL, compression_level) != 0 ||
        spng_set_ihdr(c.ctx, &ihdr) != 0)
        return false;
    // Row by row, so that any stride works without a copy of the image.
    int status = spng_encode_image(c.ctx, nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // In progressive mode this call only prepares the encoder, and the pixels follow through
    // spng_encode_row.
    if (status != 0) return false;
    for (int y = 0; y < image.height; ++y) {
        status = spng_encode_row(c.ctx, image.row(y), static_cast<std::size_t>(image.width));
        if (status != 0 && status != SPNG_EOI) return false;
    }
    // The last row is answered with SPNG_EOI and the earlier ones with 0, so any other final
    // status means the image is not complete.
    if (status != SPNG_EOI) return false;
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(c.ctx, &size, &error);
    if (buffer == nullptr || error != 0) return false;
    // The buffer now belongs to this function and is not released with the context, so it has to
    // be freed on both the failure and the success path.
    try {
        png.resize(size);
    } catch (const std::bad_alloc&) {
        std::free(buffer);
        png.clear();
        return false;
    }
    std::memcpy(png.data(), buffer, size);
    std::free(buffer);
    return true;
}

} // namespace platform
