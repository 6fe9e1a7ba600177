// The tool's command line: "kalibron [-num n | -drift] [-update] file1.bmp [file2.bmp] ...
// [filen.bmp] filename.ref [mask.bmp]".
#pragma once

#include <cstdio>

#include "kalibron/tool_state.h"

namespace kalibron {

struct CommandLine {
    int image_count = 1;
    bool drift = false;
    bool update = false;
    const char* images[max_images] = {};
    const char* reference_file = nullptr;
    const char* mask_file = nullptr; // null without a mask
    // --auto [--site code] [--time yyyy-mm-ddThh:mm:ss]: one image measured without keys.
    bool automatic = false;
    bool has_site = false;
    int site_code = 0;
    const char* time_text = nullptr;
};

// Reads the arguments (argv[0] the program). False when the usage is to be shown: fewer than
// two arguments, n outside 2..10 or an argument count that fits neither form. With --auto first
// (then --site and --time in any order, each once) one image, the file and an optional mask.
bool parse_command_line(int argc, const char* const* argv, CommandLine& line);

// True for the single argument "--help" or "--version": the banner (and for --help the usage)
// is printed and the tool ends with 0 at once.
bool info_request(int argc, const char* const* argv, bool& help);

// The banner line "Kalibron V5.1 (yyyy/mm/dd W32)".
void print_banner(std::FILE* out);

// The banner "Kalibron V5.1 (yyyy/mm/dd W32)" with the build date and the usage lines.
void print_usage(std::FILE* out);

} // namespace kalibron
