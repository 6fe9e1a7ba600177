// The detection program's configuration file for a simulated night: every key the reader needs,
// the video as `VideoInput`, no display window, the reference star file, and the scenario's own
// "config." lines, which replace a key's value or add a key.
#pragma once

#include "skysim/scenario.h"

#include <cstddef>

namespace skysim {

/// Writes the configuration file. `video_path`, `reference_path`, `base_directory` and
/// `mask_path` are written as given (texts without blanks); with a `mask_path` (not null) the
/// configuration uses that input mask.
bool write_stelor_config(const char* path, const Scenario& sc, const char* video_path,
                         const char* reference_path, const char* base_directory,
                         const char* mask_path, char* error, size_t error_size);

} // namespace skysim
