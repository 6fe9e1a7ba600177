// Reading the reference star file: the site, the camera's operation mode and reference instant,
// star detection settings, the plate centre and order and the reference stars, followed by the
// photometric calibration and the plate computation.
#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/astro/plate_quality.h"
#include "common/astro/reference_settings.h"
#include "common/core/civil_time.h"
#include "common/core/grey_view.h"
#include "common/core/message_sink.h"

#include <string_view>

namespace astro {

// What the file fills in besides the plate record.
struct ReferenceRead {
    MappingState& state;         // operation mode, reference instant and drift values
    ReferenceSettings& settings; // detection settings and plate centre
    PlateQuality& quality;       // field of view and mean leave-one-out error
    core::CivilTime instant{};   // when the plate is read: the guided report's sidereal time
};

// Parses the file's text into the plate (site, order, stars), the state's mode, reference instant
// and drift values, and the settings; every key, value and star line is checked. The image size
// bounds the star positions. On failure shows the file's "is corrupt" message (with the first
// header fault) or its "invalid entries" message, and returns false.
bool parse_reference_stars(std::string_view text, const char* file_name, int image_width,
                           int image_height, Plate& plate, const ReferenceRead& out,
                           core::MessageSink& sink);

// Everything after opening the file: parse, derive the photometric calibration (at least 5
// points), apply the defaults of the detection settings, then fit the plate constants, compute
// the position errors, print the calibration report and draw the overlay (whose size is the
// image size). Returns false after its message on any failure; nothing of a failed file should
// be used.
bool load_reference_stars(std::string_view text, const char* file_name, Plate& plate,
                          const ReferenceRead& out, const core::GreyView& overlay,
                          core::MessageSink& sink);

// Shows "Reading reference star positions ... ", reads the named file and loads it as
// load_reference_stars does. A file that cannot be read gives its message and false.
bool read_reference_stars(const char* path, Plate& plate, const ReferenceRead& out,
                          const core::GreyView& overlay, core::MessageSink& sink);

} // namespace astro
