// The detection program's command line: configuration file, log file, optional output port.
#pragma once

#include <cstddef>

namespace stelor::run {

struct CommandLine {
    const char* config_path = nullptr;
    const char* log_path = nullptr;
    int output_port = 0;          // 0 none, 1 first serial port, 2 second serial port
    bool standard_output = false; // "lpt": the log also goes to standard output
};

// Reads "stelor filename.cfg filename.log [com1 | com2 | lpt]": exactly two or three arguments,
// the third compared without regard to case. Returns false when the usage text is due.
bool parse_command_line(int argc, char** argv, CommandLine& out);

// What a single argument "--help" or "--version" asks for: printed at once, exit code 0.
enum class InfoRequest { none, help, version };
InfoRequest info_request(int argc, char** argv);

// The text of "stelor --help": the version line, the usage lines, the exit codes and the files.
void help_text(const char* build, char* out, std::size_t size);

// The usage text, lines 1 to 8 ending with "Press any key ... ", into out.
void usage_text(const char* build, char* out, std::size_t size);

} // namespace stelor::run
