// The detection program's configuration file for a simulated night: every key the reader needs,
// the video as `VideoInput`, no display window, the reference star file, and the scenario's own
// "config." lines, which replace a key's value or add a key.
#pragma once

#include "skysim/scenario.h"

#include <cstddef>

namespace skysim {

/// Writes the configuration file. `video_path`, `reference_path` and `base_directory` are
/// written as given (texts without blanks).
bool write_stelor_config(const char* path, const Scenario& sc, const char* video_path,
                         const char* reference_path, const char* base_directory, char* error,
                         size_t error_size);

} // namespace skysim
