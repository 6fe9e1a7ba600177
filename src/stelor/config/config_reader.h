// Reading the configuration file: the header of the log, the file read line by line into the
// record, and the check.
#pragma once

#include <cstdio>

#include "common/core/message_sink.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_parser.h"
#include "stelor/config/config_record.h"

namespace stelor::config {

struct ReadRequest {
    const char* path = nullptr;            // the configuration file (first command-line argument)
    int log_port = 0;                      // port of the log output: 0 none, 1 COM1, 2 COM2
    const char* start_directory = nullptr; // working directory at program start; null: current
    LocalDateTime now;                     // local date and time of the program start
};

// The local date and time of the machine's clock.
LocalDateTime local_date_time_now();

// Prints "Software: Stelor V%s (%s)\n", "Date    : %s\n", "Time    : %s\n\n" and
// "Examining configfile '%s' ...\n".
void print_config_header(const char* path, const LocalDateTime& now, const char* build_text,
                         core::MessageSink& sink);

// Reads every line of an open file into the record (pieces of at most 255 characters).
void read_config_lines(std::FILE* file, Config& config, ReadState& state, core::MessageSink& sink);

// Resets the record, prints the header, reads the file and checks it (check_config). A file that
// cannot be opened, or is a directory, gives "ERROR: Could not open configfile '%s' for read!\n".
// Returns false after any error; the caller then takes the fatal exit.
bool read_config_file(Config& config, const ReadRequest& request, core::MessageSink& sink,
                      ConfigHost& host);

} // namespace stelor::config
