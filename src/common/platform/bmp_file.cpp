/*
 * Writes and reads 8-bit grey BMP files, keeping brightness and contrast in two header bytes.
 * Export checks the size, builds the header and palette in memory and then writes the rows bottom
 * first. Import loads the whole file and leaves the parsing to decode_bmp(), which checks each
 * offset against the data before it allocates the image. Both import functions release the
 * caller's image at the start, so its former content is lost even when they fail. Failures return
 * false with a reason placed in the caller's buffer by set_error().
 */
#include "common/platform/bmp_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace platform {

namespace {

// Largest BMP file that import reads: a max_buffer_side square image with its headers.
constexpr std::uint64_t max_file_size =
    static_cast<std::uint64_t>(max_buffer_side) * max_buffer_side + (1u << 20);

// Without a buffer this does nothing, so callers that want no message may pass null or size 0. A
// message that is too long is cut and still terminated.
void set_error(char* error, std::size_t error_size, const char* format, ...) {
    if (error == nullptr || error_size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, error_size, format, args);
    va_end(args);
}

// The bytes are stored one by one, low byte first, so the file comes out the same whatever the
// byte order of the machine.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

std::uint32_t get16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | (static_cast<std::uint32_t>(get16(p + 2)) << 16);
}

// The result of fclose is dropped here, which suits reading and early returns; export_bmp() closes
// the file itself because it needs that result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

// BMP rows are padded to a multiple of four bytes: width 5 gives 8, width 8 stays 8. A negative
// width counts as 0.
std::size_t bmp_row_size(int width) {
    return (static_cast<std::size_t>(width < 0 ? 0 : width) + 3) & ~static_cast<std::size_t>(3);
}

std::size_t bmp_file_size(int width, int height) {
    return bmp_header_size + bmp_palette_size +
           bmp_row_size(width) * static_cast<std::size_t>(height < 0 ? 0 : height);
}

// `head` must have room for the headers and the palette together. Fields not set below stay zero,
// and zero in the compression and colours-used fields means uncompressed pixels with a full table
// of 256 entries.
void bmp_file_header(std::uint8_t* head, int width, int height, const BmpSettings& settings) {
    for (std::size_t i = 0; i < bmp_header_size + bmp_palette_size; ++i) head[i] = 0;
    head[0] = 'B';
    head[1] = 'M';
    put32(head + 2, static_cast<std::uint32_t>(bmp_file_size(width, height)));
    head[6] = settings.brightness;
    head[7] = settings.contrast;
    put32(head + 10, bmp_header_size + bmp_palette_size);
    put32(head + 14, 40);
    put32(head + 18, static_cast<std::uint32_t>(width));
    put32(head + 22, static_cast<std::uint32_t>(height));
    put16(head + 26, 1);
    put16(head + 28, 8);
    // Palette index i is grey level i, so export can write the pixels as they are, without a
    // conversion.
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* entry = head + bmp_header_size + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
}

bool export_bmp(const char* path, const core::GreyView& image, const BmpSettings& settings,
                char* error, std::size_t error_size) {
    if (image.pixels == nullptr || image.width < 1 || image.height < 1) {
        set_error(error, error_size, "no image to write to '%s'", path);
        return false;
    }
    std::size_t row_size = bmp_row_size(image.width);
    std::size_t file_size = bmp_file_size(image.width, image.height);
    // The file size field in the header has only 32 bits.
    if (file_size > 0xFFFFFFFFu) {
        set_error(error, error_size, "image of %i x %i pixels too large for a BMP file",
                  image.width, image.height);
        return false;
    }
    std::uint8_t head[bmp_header_size + bmp_palette_size];
    bmp_file_header(head, image.width, image.height, settings);
    File file(std::fopen(path, "wb"));
    if (!file) {
        set_error(error, error_size, "cannot open '%s' for writing: %s", path,
                  std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(head, 1, sizeof head, file.get()) == sizeof head;
    const std::uint8_t padding[4] = {};
    std::size_t pad = row_size - static_cast<std::size_t>(image.width);
    // A positive height in the header means that the bottom row is stored first. The loop ends at
    // the first row that fails.
    for (int y = image.height - 1; ok && y >= 0; --y) {
        ok = std::fwrite(image.row(y), 1, image.width, file.get()) ==
                 static_cast<std::size_t>(image.width) &&
             (pad == 0 || std::fwrite(padding, 1, pad, file.get()) == pad);
    }
    // release() gives up ownership, so the file is not closed a second time. The result counts
    // because buffered data may reach the file only at this point.
    if (std::fclose(file.release()) != 0) ok = false;
    if (!ok) set_error(error, error_size, "cannot write '%s': %s", path, std::strerror(errno));
    return ok;
}

// Checks run from the headers to the colour table to the pixel data, each relying on the ones
// before. `settings` is changed only on success.
bool decode_bmp(const std::uint8_t* data, std::size_t size, ImageBuffer& image,
                BmpSettings& settings, char* error, std::size_t error_size) {
    image.release();
    if (data == nullptr || size < bmp_header_size || data[0] != 'B' || data[1] != 'M') {
        set_error(error, error_size, "not a BMP file");
        return false;
    }
    std::uint64_t pixel_offset = get32(data + 10);
    std::uint64_t info_size = get32(data + 14);
    // These limits put the fixed 40-byte part of the info header inside the data and keep the
    // colour table's start at or before both the pixels and the end of the data, so the
    // subtraction for `room` below cannot wrap.
    if (info_size < 40 || 14 + info_size > size || 14 + info_size > pixel_offset) {
        set_error(error, error_size, "unsupported or malformed BMP header");
        return false;
    }
    std::int32_t width = static_cast<std::int32_t>(get32(data + 18));
    std::int32_t raw_height = static_cast<std::int32_t>(get32(data + 22));
    std::uint32_t planes = get16(data + 26);
    std::uint32_t bits = get16(data + 28);
    std::uint32_t compression = get32(data + 30);
    std::uint32_t colours_used = get32(data + 46);
    if (bits != 8) {
        set_error(error, error_size, "%u bits per pixel, an 8-bit BMP file is needed", bits);
        return false;
    }
    if (planes != 1 || compression != 0) {
        set_error(error, error_size, "compressed or multi-plane BMP files are not supported");
        return false;
    }
    // A negative height marks rows stored top first. It is widened to 64 bits before the sign
    // changes, since the lowest 32-bit value has no positive counterpart.
    bool top_down = raw_height < 0;
    std::int64_t height = top_down ? -static_cast<std::int64_t>(raw_height) : raw_height;
    if (width < 1 || height < 1 || width > max_buffer_side || height > max_buffer_side) {
        set_error(error, error_size, "image size %i x %lli out of range", width,
                  static_cast<long long>(height));
        return false;
    }
    if (colours_used > 256) {
        set_error(error, error_size, "colour table of %u entries", colours_used);
        return false;
    }
    // The colour table lies between the headers and the pixels; a table the file leaves no room
    // for is cut to what fits when its size is not given.
    std::uint64_t table_offset = 14 + info_size;
    // With a 40-byte info header the table starts at 54. Pixels at 1078 leave room for 1024 / 4 =
    // 256 entries; pixels at 118 leave room for 16, and that many are read when the count is given
    // as 0.
    std::uint64_t room = (std::min<std::uint64_t>(pixel_offset, size) - table_offset) / 4;
    std::uint64_t entries = colours_used == 0 ? std::min<std::uint64_t>(256, room) : colours_used;
    if (entries > room) {
        set_error(error, error_size, "colour table cut short");
        return false;
    }
    std::uint8_t grey_of[256] = {}; // indices beyond the table read as black
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = data + table_offset + 4 * i;
        // Entries are stored blue, green, red. Equal parts pass unchanged; others are weighted,
        // with 500 added for rounding, so pure red gives (299 * 255 + 500) / 1000 = 76.
        grey_of[i] =
            (e[0] == e[1] && e[1] == e[2])
                ? e[0]
                : static_cast<std::uint8_t>((114 * e[0] + 587 * e[1] + 299 * e[2] + 500) / 1000);
    }
    std::uint64_t row_size = bmp_row_size(width);
    // The last row may omit its padding.
    std::uint64_t needed = pixel_offset + row_size * static_cast<std::uint64_t>(height - 1) +
                           static_cast<std::uint64_t>(width);
    // For 5 x 3 pixels at offset 1078 the file needs 1078 + 2 * 8 + 5 = 1099 bytes.
    if (needed > size) {
        set_error(error, error_size, "file truncated: %llu of %llu bytes",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(needed));
        return false;
    }
    // Memory is claimed only once the data is known to hold all the pixels.
    if (!image.allocate(width, static_cast<int>(height))) {
        set_error(error, error_size, "out of memory for %i x %lli pixels", width,
                  static_cast<long long>(height));
        return false;
    }
    core::GreyView view = image.view();
    for (int y = 0; y < view.height; ++y) {
        // The image is filled from the top down: in a bottom-up file of height 3, row 0 comes from
        // stored row 2.
        int stored = top_down ? y : view.height - 1 - y;
        const std::uint8_t* in =
            data + pixel_offset + row_size * static_cast<std::uint64_t>(stored);
        std::uint8_t* out = view.row(y);
        for (int x = 0; x < view.width; ++x) out[x] = grey_of[in[x]];
    }
    settings.brightness = data[6];
    settings.contrast = data[7];
    return true;
}

bool import_bmp(const char* path, ImageBuffer& image, BmpSettings& settings, char* error,
                std::size_t error_size) {
    image.release();
    File file(std::fopen(path, "rb"));
    if (!file) {
        set_error(error, error_size, "cannot open '%s': %s", path, std::strerror(errno));
        return false;
    }
    // The length stays -1 when the file cannot seek, as with a pipe, and the next check then
    // rejects it.
    long length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        set_error(error, error_size, "cannot read '%s'", path);
        return false;
    }
    if (static_cast<std::uint64_t>(length) > max_file_size) {
        set_error(error, error_size, "'%s' is too large for an image file", path);
        return false;
    }
    std::size_t size = static_cast<std::size_t>(length);
    // An empty file still gets an array of one byte; reading nothing succeeds, and decode_bmp()
    // then turns it down.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size + 1]);
    if (!bytes) {
        set_error(error, error_size, "out of memory reading '%s'", path);
        return false;
    }
    if (std::fread(bytes.get(), 1, size, file.get()) != size) {
        set_error(error, error_size, "cannot read '%s'", path);
        return false;
    }
    // decode_bmp() does not know the path, so its reason goes into a buffer of its own and the
    // path is put in front.
    char reason[160] = "";
    if (!decode_bmp(bytes.get(), size, image, settings, reason, sizeof reason)) {
        set_error(error, error_size, "'%s': %s", path, reason);
        return false;
    }
    return true;
}

} // namespace platform
