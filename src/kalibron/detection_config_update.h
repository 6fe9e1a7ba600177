// Entering a new reference star file into the detection program's configuration file: its
// name beside the reference star file, and the rewritten text with the new "ReferenceStars"
// entry (every other byte of the file unchanged).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalibron {

// The detection program's configuration file for a reference star file: the name cut before
// the first '.' of its last path component (taken whole without one) with ".cfg" appended
// ("../cal/night.ref" gives "../cal/night.cfg"). False when it does not fit into `size` bytes.
bool detection_config_name(const char* reference_name, char* config_name, std::size_t size);

// The configuration text with its first line that begins with "ReferenceStars" replaced by
// "ReferenceStars = <reference_name>", followed by a tab and the old line's comment (from its
// first '!' at or after position 15) or by nothing, and the old line's own line end. Without
// such a line the entry is appended on a line of its own.
std::string update_reference_entry(std::string_view config_text, const char* reference_name);

// The value of the configuration text's first "FrameSize" line (the field's height in degrees);
// false when there is none or it is no number.
bool frame_size_of(std::string_view config_text, double& frame_size_deg);

// When the configured FrameSize differs from the height the plate measured by more than a tenth
// of it, writes the advice to `text` ("The field measured is %.1f degrees high; FrameSize in
// '%s' is %.1f: set FrameSize = %.0f!") and returns true. A FrameSize too large makes the
// detection's search for a meteor's next point too short, and fast meteors are lost.
bool frame_size_advice(double measured_height_deg, double frame_size_deg, const char* config_name,
                       char* text, std::size_t size);

} // namespace kalibron
