// The time of a snapshot from the name and folder stelor saves it under.
#pragma once

#include "kalibron/tool_state.h"

namespace kalibron {

// Reads the instant from a path ".../YYYYMMDD/hhmmssff.bmp": the folder is the night's date
// (the evening's), so a time before noon belongs to the next day. False when the name or folder
// do not have this form or a field is out of range.
bool instant_from_image_path(const char* path, Instant& instant);

// Reads "YYYY-MM-DDThh:mm:ss" (or with a blank for the T); false when malformed or out of range
// (years 1990..2099).
bool parse_instant(const char* text, Instant& instant);

} // namespace kalibron
