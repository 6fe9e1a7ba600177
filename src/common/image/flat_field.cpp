/*
 * Moves the noise levels between memory and a bare file of width * height bytes, and prepares the
 * arrays a night starts with. The format carries no dimensions, so the byte count is the only
 * check that a file suits the frame size. start_flat_field fills the pattern, the levels and the
 * accumulator in that order and probes the new path last, so a false return can leave some of them
 * already changed. The caller owns every array, and each needs room for width * height elements.
 */
#include "common/image/flat_field.h"

#include "common/image/output_file.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace image {

bool read_flat_field(const char* path, int width, int height, std::uint8_t* flat,
                     core::MessageSink& sink) {
    char text[400];
    sink.message("Reading flatfield ... ");
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(text, sizeof text, "\nERROR: Could not open flatfield '%s' for read!\n",
                      path);
        sink.message(text);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::size_t got = std::fread(flat, 1, size, f);
    std::uint8_t extra = 0;
    // One further byte is requested only after a full read: for 384 x 288 the levels take 110592
    // bytes, and a 110593rd shows that the file is longer.
    const bool longer = got == size && std::fread(&extra, 1, 1, f) == 1;
    std::fclose(f);
    // The bytes that did arrive are already in flat, so the former levels are partly lost after
    // this failure.
    if (got < size) {
        std::snprintf(text, sizeof text, "\nERROR: Could not read enough data from '%s'!\n", path);
        sink.message(text);
        return false;
    }
    if (longer) {
        // A flat field of another frame size (another video standard or camera) would put every
        // level at the wrong pixel.
        std::snprintf(text, sizeof text, "\nERROR: Flatfield '%s' is larger than %i x %i pixels!\n",
                      path, width, height);
        sink.message(text);
        return false;
    }
    sink.message("ok!\n");
    return true;
}

bool write_flat_field(const char* path, const std::uint8_t* flat, int width, int height) {
    OutputFile file;
    if (!file.open(path)) return false;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bool ok = file.write(flat, size);
    // The close runs after a failed write too, and a failure of either makes the result false.
    if (!file.close()) ok = false;
    return ok;
}

bool start_flat_field(const FlatFieldStart& settings, int width, int height,
                      const std::uint8_t* mask, std::uint8_t* flat, std::uint32_t* accumulator,
                      SmoothingPattern& pattern, core::MessageSink& sink) {
    pattern = build_smoothing_pattern(settings.smooth, settings.direction);
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (settings.use_old) {
        if (!read_flat_field(settings.old_path, width, height, flat, sink)) return false;
    } else {
        std::memset(flat, 1, size);
    }
    // mask is read only when use_mask is set, so it may be null otherwise; a mask byte of 0 means
    // masked.
    for (std::size_t i = 0; i < size; ++i)
        accumulator[i] = settings.use_mask && mask[i] == 0 ? masked_accumulator : 0;
    // Only the possibility to write is checked: the file itself (often the old flat field) keeps
    // its content until the new one replaces it at the end of the night.
    if (!replaceable(settings.new_path)) {
        char text[400];
        std::snprintf(text, sizeof text, "\nERROR: Could not open flatfield '%s' for write!\n",
                      settings.new_path);
        sink.message(text);
        return false;
    }
    return true;
}

} // namespace image
