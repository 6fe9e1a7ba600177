// The upload settings in the post-processing program's configuration file `zelvor.vmo`: the flux
// server, its form and extra options for the upload program, and the observer, site and camera
// description of one camera. Parsing only: the file is read by the caller.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"

namespace stelor::flux {

inline constexpr std::size_t zelvor_text_size = 128; // texts of up to 127 characters

struct ZelvorSettings {
    char flux_server[zelvor_text_size] = {};
    char flux_form[zelvor_text_size] = {};
    char flux_options[zelvor_text_size] = {};
    char camera_name[zelvor_text_size] = {};
    char observer_first_name[zelvor_text_size] = {};
    char observer_middle_name[zelvor_text_size] = {};
    char observer_last_name[zelvor_text_size] = {};
    char observer_code[zelvor_text_size] = {};
    char reporter_first_name[zelvor_text_size] = {};
    char reporter_middle_name[zelvor_text_size] = {};
    char reporter_last_name[zelvor_text_size] = {};
    char observing_site_name[zelvor_text_size] = {};
    char observing_site_country[zelvor_text_size] = {};
    char camera_type[zelvor_text_size] = {};
    char intensifier_type[zelvor_text_size] = {};
    char lens_type[zelvor_text_size] = {};
    char lens_focal_length[zelvor_text_size] = {};
    char lens_f_stop[zelvor_text_size] = {};
};

// Reads the settings of the camera `camera` from the file's text (text_size bytes). Lines: at most
// 127 characters are kept (a longer line is cut there, the rest of it ignored, with a warning
// through `log`); the line end (LF or CR LF) and everything from the first "!" are removed, then
// trailing blanks. Keys are recognised at the start of a line without regard to case. Camera keys
// carry a two-character index and their value starts one character after it; the camera is the
// index of the last `CameraName` line whose value equals `camera` (case ignored). FluxServer,
// FluxForm (only when a blank follows it) and FluxOptions have no index. A later line overwrites
// an earlier one; empty reporter names take the observer's; camera name and observer code are
// turned into upper case.
// Returns false with the warning in `warning` ("WARNING: Missing entry for camera '%s' ...",
// "WARNING: Missing entry '%s' in configuration file 'Zelvor.VMO'!" for the first empty required
// key, or a refused camera name).
bool parse_zelvor_settings(const char* text, std::size_t text_size, const char* camera,
                           ZelvorSettings& out, char* warning, std::size_t warning_size,
                           core::MessageSink& log);

// True when the camera name can be part of the archive's file name and of the upload's form
// field: not empty, no '/' or '\\', no control characters, and none of ';', ',' and '"' that the
// upload program reads as form syntax.
bool camera_name_usable(const char* name);

} // namespace stelor::flux
