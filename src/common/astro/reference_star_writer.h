// Writing reference star files: the header and star lines of the detection program's new file
// for the night (and of the calibration tool), and the new file's name.
#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"

#include <cstddef>
#include <cstdio>

namespace astro {

// Header values that come from the run rather than from the plate record.
struct ReferenceHeader {
    OperationMode mode = OperationMode::guided;
    int year = 0, month = 0, day = 0;     // reference date (unguided and drifting)
    int hour = 0, minute = 0, second = 0; // reference time (unguided and drifting)
    float drift_a_deg = 0.0f, drift_b_deg = 0.0f, drift_c = 0.0f; // drifting
    int noise_level = 10;
    float max_star_diameter_px = 5.0f;
    float min_star_diameter_px = 2.0f;
    int video_brightness = 0;
    int video_contrast = 0;
    int star_count = -1; // -1: as many star lines as follow (the detection program's file)
};

// Formats the header lines, one key a line, into text (at most size bytes with the terminator).
// Site, plate centre and order come from the plate. Returns false when the text does not fit.
bool format_reference_header(const Plate& plate, const ReferenceHeader& header, char* text,
                             std::size_t size);

// Formats one star line "RefStar%i mag bv sum ra dec x y". With dashes_for_position_only a star
// without a pixel sum shows "  ---" in the sum field (the calibration tool's form); otherwise
// the sum is always printed as a number. Returns false when the text does not fit.
bool format_reference_star(int index, const ReferenceStar& star, bool dashes_for_position_only,
                           char* text, std::size_t size);

// Writes the header to an open text file; false when writing failed.
bool write_reference_header(const Plate& plate, const ReferenceHeader& header, std::FILE* file);

// Appends one star line (detection program's form) to an open text file; false when writing
// failed.
bool write_reference_star(std::FILE* file, int index, const ReferenceStar& star);

// Name of the night's new reference star file, "%04i%02i%02i.ref" from the observing date, or
// "%04i%02i%02i.re2" when the configured reference star path ends with that name (compared
// without regard to case), so that the file being read is never overwritten.
void new_reference_file_name(int year, int month, int day, const char* configured_path, char* name,
                             std::size_t size);

} // namespace astro
