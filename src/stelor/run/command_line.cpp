#include "stelor/run/command_line.h"

#include "stelor/config/program_version.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace stelor::run {

bool parse_command_line(int argc, char** argv, CommandLine& out) {
    if (argc != 3 && argc != 4) return false;
    out = CommandLine{};
    out.config_path = argv[1];
    out.log_path = argv[2];
    if (argc == 4) {
        if (strcasecmp(argv[3], "com1") == 0) {
            out.output_port = 1;
        } else if (strcasecmp(argv[3], "com2") == 0) {
            out.output_port = 2;
        } else if (strcasecmp(argv[3], "lpt") == 0) {
            out.standard_output = true;
        } else {
            return false;
        }
    }
    return true;
}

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
