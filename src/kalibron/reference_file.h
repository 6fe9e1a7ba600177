// The tool's side of the reference star file: reading an existing file for -update with the
// tool's own checks, the backup name, and the text written at the end of a run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/core/message_sink.h"
#include "kalibron/tool_state.h"

namespace kalibron {

// Reads the text of an existing reference star file into the state for -update: site (the site
// list's entry with the file's code, or a new entry "unknown site code" with a warning), operation
// mode, the first image's reference instant (years 1990..2099), drift correction, noise level,
// star diameters (as the largest and smallest star areas), video brightness and contrast, plate
// circle centre (radius half the image diagonal), plate order and the star records. The state's
// width and height bound the positions. On the first fault gives its message and returns false;
// the state's star list is then not to be used.
bool parse_update_file(std::string_view text, ToolState& state, core::MessageSink& sink);

// The backup name of a reference star file: its last four characters replaced by ".bak" (".bak"
// appended when the name is shorter or the last four characters hold a '/'). False when the name
// already ends in ".bak" (it would be backed up onto itself) or the result does not fit.
bool backup_name(const char* name, char* backup, std::size_t size);

// The reference star file's text for the records 0 .. count-1 of the state: the header lines
// (site, mode, reference instant of the first image, drift correction, noise level raised to 5,
// star diameters from the pixel counts, video levels, plate circle centre, order, star count) and
// one line per star. Raises the state's noise level and sets its star areas as written.
std::string format_reference_file(ToolState& state, int count);

} // namespace kalibron
