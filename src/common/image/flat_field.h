// The flat field file (W * H bytes of noise levels, rows from the top, no header) and the
// flat-field start state: the smoothing pattern, the levels and the accumulator of squared
// deviations.
#pragma once

#include <cstdint>

#include "common/core/message_sink.h"
#include "common/image/smoothing_pattern.h"

namespace image {

// Value of the accumulator at a masked pixel.
constexpr std::uint32_t masked_accumulator = 0xFFFFFFFFu;

// Reads width * height bytes of `path` into flat. Prints "Reading flatfield ... " and "ok!\n";
// errors "\nERROR: Could not open flatfield '%s' for read!\n", "\nERROR: Could not read enough
// data from '%s'!\n" and, for a file longer than width * height bytes, "\nERROR: Flatfield '%s'
// is larger than %i x %i pixels!\n". False on error.
bool read_flat_field(const char* path, int width, int height, std::uint8_t* flat,
                     core::MessageSink& sink);

// Writes the width * height bytes of flat to `path` through a temporary file that replaces the
// old one only when it is complete on disk (output_file.h). False when the file cannot be opened
// or the write falls short; the old file is then unchanged.
bool write_flat_field(const char* path, const std::uint8_t* flat, int width, int height);

// The settings the flat-field start works with (configuration keys of the same names).
struct FlatFieldStart {
    int smooth = 0;            // FlatFieldSmooth
    int direction = 0;         // FlatFieldSmoothDirection
    bool use_old = false;      // UseOldFlatField
    const char* old_path = ""; // OldFlatField
    const char* new_path = ""; // NewFlatField
    bool use_mask = false;     // UseInputMask
};

// The flat-field start: builds the smoothing pattern; reads the old flat field or sets every
// level to 1; clears the accumulator to 0 and, with a mask, sets it to masked_accumulator at every
// masked pixel; checks that NewFlatField can be written (without touching it: it is often the old
// flat field), so that a file that cannot be written is found before the night ("\nERROR: Could not
// open flatfield '%s' for write!\n").
// False on any error, reported to sink.
bool start_flat_field(const FlatFieldStart& settings, int width, int height,
                      const std::uint8_t* mask, std::uint8_t* flat, std::uint32_t* accumulator,
                      SmoothingPattern& pattern, core::MessageSink& sink);

} // namespace image
