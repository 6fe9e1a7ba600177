/*
 * Reads the program's arguments and supplies the help and usage texts. The two readers do not
 * overlap: info_request accepts exactly one argument after the program name, parse_command_line
 * two or three, so the order in which they are called does not matter. Both texts are formatted
 * into the caller's buffer and cut to its size.
 */
#include "stelor/run/command_line.h"

#include "stelor/config/program_version.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace stelor::run {

bool parse_command_line(int argc, char** argv, CommandLine& out) {
    // argc includes the program name, so 3 means two paths and 4 adds an output choice. On a wrong
    // count the result is left untouched.
    if (argc != 3 && argc != 4) return false;
    // Resets options left from an earlier call. The paths then point into argv, so they live as
    // long as it does.
    out = CommandLine{};
    out.config_path = argv[1];
    out.log_path = argv[2];
    if (argc == 4) {
        // The output word is accepted in either case, so "COM1" works like "com1".
        if (strcasecmp(argv[3], "com1") == 0) {
            out.output_port = 1;
        } else if (strcasecmp(argv[3], "com2") == 0) {
            out.output_port = 2;
        } else if (strcasecmp(argv[3], "lpt") == 0) {
            out.standard_output = true;
        } else {
            // An unknown word fails the whole call, though the two paths are already set in the
            // result; callers must go by the return value.
            return false;
        }
    }
    return true;
}

InfoRequest info_request(int argc, char** argv) {
    if (argc != 2) return InfoRequest::none;
    // Unlike the output words, these options must match in case.
    if (std::strcmp(argv[1], "--help") == 0) return InfoRequest::help;
    if (std::strcmp(argv[1], "--version") == 0) return InfoRequest::version;
    return InfoRequest::none;
}

void help_text(const char* build, char* out, std::size_t size) {
    std::snprintf(
        out, size,
        "Stelor V%s (%s)\n"
        "usage: stelor filename.cfg filename.log [com1 | com2 | lpt]\n"
        "with : filename.cfg ... Stelor configuration file\n"
        "       filename.log ... Stelor logfile\n"
        "       com1         ... send Stelor output to serial port 1 [optional]\n"
        "       com2         ... send Stelor output to serial port 2 [optional]\n"
        "       lpt          ... send Stelor output to standard output [optional]\n"
        "       stelor --help | --version\n"
        "exit codes: 100 restart, 99 restart keeping the log, 1 night over (shut down),\n"
        "            0 regular end, 3 log not written completely, -1 wrong arguments or a\n"
        "            fatal start-up error\n"
        "data files: kalibron.tyc, planets.ndx, planets.dat, stelor.shw from the working\n"
        "            directory, else from the installed share/stelor/ folder\n"
        "see: man stelor\n",
        config::program_version, build);
}

// Unlike the help text, this one ends in a prompt without a line feed, so the cursor stays behind
// it.
void usage_text(const char* build, char* out, std::size_t size) {
    std::snprintf(out, size,
                  "Stelor V%s (%s)\n"
                  "usage: stelor filename.cfg filename.log [com1 | com2 | lpt]\n"
                  "with : filename.cfg ... Stelor configuration file\n"
                  "       filename.log ... Stelor logfile\n"
                  "       com1         ... send Stelor output to serial port 1 [optional]\n"
                  "       com2         ... send Stelor output to serial port 2 [optional]\n"
                  "       lpt          ... send Stelor output to parallel port [optional]\n"
                  "Press any key ... ",
                  config::program_version, build);
}

} // namespace stelor::run
