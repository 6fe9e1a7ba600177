/*
 * Loads a 1-bit BMP mask and turns it into one byte per pixel, from a file or from memory. Both
 * ways check the header first, place the packed rows at the start of the output buffer and expand
 * them there, so no second image buffer is needed. The file reader fetches the header in two
 * steps, because the pixel offset is known only after the first 14 bytes. Its errors are turned
 * into messages in the style of the calling program.
 */
#include "common/image/input_mask.h"

#include <cstdio>
#include <cstring>

namespace image {

namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
    // Assembling the value byte by byte gives the file's little-endian order on any host and needs
    // no alignment. The casts come before the shifts, since a top byte of 128 or more shifted by
    // 24 would not fit into an int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The header must reach the compression field (offsets 30..33).
constexpr std::size_t fields_end = 34;

std::size_t packed_size(int width, int height) {
    return mask_row_bytes(width) * static_cast<std::size_t>(height);
}

bool size_accepted(int width, int height) {
    // The packed rows must fit into the width * height bytes of the mask buffer. A width of 3
    // would need 4 bytes per row and overrun it, while a width of 33 needs only 8.
    return width >= 8 && height >= 1 &&
           packed_size(width, height) <=
               static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Closes the file on every way out of the reader. Copying is disabled because two owners would
// close the same file twice.
class FileCloser {
  public:
    explicit FileCloser(std::FILE* f) : f_(f) {}
    ~FileCloser() {
        if (f_) std::fclose(f_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    std::FILE* f_;
};

} // namespace

std::size_t mask_row_bytes(int width) {
    if (width <= 0) return 0;
    // Rounds up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
    return (static_cast<std::size_t>(width) + 31) / 32 * 4;
}

MaskStatus check_mask_header(const std::uint8_t* header, std::size_t size, int width, int height,
                             std::uint32_t& pixel_offset) {
    // The signature is tested before the length, so a tiny file of another kind is reported as not
    // a BMP and not as cut off.
    if (size < 2 || header[0] != 'B' || header[1] != 'M') return MaskStatus::not_bmp;
    if (size < mask_file_header_size) return MaskStatus::short_data;
    std::uint32_t offset = read_u32(header + 10);
    // The range is tested before the available size. A caller that passed the full 14 bytes and
    // gets short_data thus knows that the offset is within its buffer limit.
    if (offset < fields_end || offset > mask_pixel_offset_limit) return MaskStatus::unsupported;
    // From here on at least 34 bytes are present, which covers all the fields read below.
    if (size < offset) return MaskStatus::short_data;
    // Read as signed, so a top-down file with its negative height fails the comparison with
    // height.
    std::int32_t file_width = static_cast<std::int32_t>(read_u32(header + 18));
    std::int32_t file_height = static_cast<std::int32_t>(read_u32(header + 22));
    if (!size_accepted(width, height) || file_width != width || file_height != height ||
        read_u16(header + 26) != 1 || read_u16(header + 28) != 1 || read_u32(header + 30) != 0)
        return MaskStatus::unsupported;
    pixel_offset = offset;
    return MaskStatus::ok;
}

void expand_mask(std::uint8_t* mask, int width, int height) {
    const std::size_t row_bytes = mask_row_bytes(width);
    const std::size_t w = static_cast<std::size_t>(width);
    // Going backwards from the last pixel is what makes expanding in place possible: a packed row
    // is no longer than width bytes, so each write lands at or behind the byte just read and never
    // on packed bits still needed. Going forwards would destroy them.
    for (std::size_t y = static_cast<std::size_t>(height); y-- > 0;) {
        const std::size_t packed_row = y * row_bytes;
        for (std::size_t x = w; x-- > 0;) {
            std::uint8_t bits = mask[packed_row + x / 8];
            // Pixel 10 of a row, for example, is in byte 1 at bit 7 - 2 = 5.
            mask[y * w + x] = (bits >> (7 - x % 8)) & 1u ? 255 : 0;
        }
    }
    // The file stores the bottom row first, so the rows are swapped from both ends towards the
    // middle. With an odd height the middle row stays where it is.
    std::uint8_t* top = mask;
    std::uint8_t* bottom = mask + (static_cast<std::size_t>(height) - 1) * w;
    for (; top < bottom; top += w, bottom -= w) {
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t t = top[x];
            top[x] = bottom[x];
            bottom[x] = t;
        }
    }
}

MaskStatus decode_input_mask(const std::uint8_t* file, std::size_t size, int width, int height,
                             std::uint8_t* mask) {
    std::uint32_t offset = 0;
    MaskStatus status = check_mask_header(file, size, width, height, offset);
    if (status != MaskStatus::ok) return status;
    const std::size_t packed = packed_size(width, height);
    // The subtraction cannot wrap around, because the header check has refused sizes below the
    // offset.
    if (size - offset < packed) return MaskStatus::short_data;
    std::memcpy(mask, file + offset, packed);
    expand_mask(mask, width, height);
    return MaskStatus::ok;
}

bool read_input_mask(const char* path, int width, int height, std::uint8_t* mask,
                     core::MessageSink& sink, MaskReader reader) {
    const bool program = reader == MaskReader::detection_program;
    const char* lead = program ? "\n" : "";
    char text[600];
    auto fail = [&](MaskStatus status) {
        switch (status) {
        case MaskStatus::not_bmp:
            std::snprintf(text, sizeof text, "%sERROR: Input mask '%s' is not a BMP file!\n", lead,
                          path);
            sink.message(text);
            break;
        case MaskStatus::unsupported:
            std::snprintf(text, sizeof text,
                          "%sERROR: Input mask '%s' is not a supported BMP file type!\n", lead,
                          path);
            sink.message(text);
            std::snprintf(text, sizeof text,
                          "       An uncompressed b/w Windows-BMP-File of %i x %i pixels is "
                          "expected.\n",
                          width, height);
            sink.message(text);
            break;
        default:
            std::snprintf(text, sizeof text, "%sERROR: Could not read enough data from '%s'!\n",
                          lead, path);
            sink.message(text);
            break;
        }
        // Always false, so the reader can report an error and return in one statement.
        return false;
    };

    if (program) sink.message("Reading input mask ... ");
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(text, sizeof text, "%sERROR: Could not open input mask '%s' for read!\n",
                      lead, path);
        sink.message(text);
        return false;
    }
    FileCloser closer(f);

    std::uint8_t header[mask_pixel_offset_limit];
    std::size_t got = std::fread(header, 1, mask_file_header_size, f);
    std::uint32_t offset = 0;
    MaskStatus status = check_mask_header(header, got, width, height, offset);
    // This is the normal path for a good file too: an accepted offset is at least 34, so 14 bytes
    // alone can never pass the check. With an offset of 62, another 48 bytes are read, which
    // leaves the file positioned at the first pixel row.
    if (status == MaskStatus::short_data && got == mask_file_header_size) {
        // The file header is complete and the pixel offset lies within the header buffer: read
        // the rest of the header up to the pixel data.
        got += std::fread(header + got, 1, read_u32(header + 10) - got, f);
        status = check_mask_header(header, got, width, height, offset);
    }
    if (status != MaskStatus::ok) return fail(status);

    const std::size_t packed = packed_size(width, height);
    // The packed rows go straight into the caller's buffer, so a file that ends too early leaves
    // mask partly overwritten. Bytes after the pixel data are not looked at.
    if (std::fread(mask, 1, packed, f) < packed) return fail(MaskStatus::short_data);
    expand_mask(mask, width, height);
    if (program) sink.message("ok!\n");
    return true;
}

} // namespace image
