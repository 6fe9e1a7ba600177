/*
 * Turns one configuration file into a checked record and starts the log. The record is reset and
 * the header printed before the file is opened, so a failed open still leaves a header in the log
 * and defaults in the record. The parsed lines then go through check_config, whose result becomes
 * the return value.
 */
#include "stelor/config/config_reader.h"

#include <ctime>
#include <sys/stat.h>

#include "common/core/message_report.h"
#include "stelor/config/config_check.h"
#include "stelor/config/program_version.h"

namespace stelor::config {

using core::report;

LocalDateTime local_date_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    LocalDateTime t;
    // std::tm counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

void print_config_header(const char* path, const LocalDateTime& now, const char* build_text,
                         core::MessageSink& sink) {
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%04i/%02i/%02i", now.year, now.month, now.day);
    std::snprintf(time, sizeof time, "%02i:%02i:%02i", now.hour, now.minute, now.second);
    report(sink, "Software: Stelor V%s (%s)\n", program_version, build_text);
    report(sink, "Date    : %s\n", date);
    report(sink, "Time    : %s\n\n", time);
    report(sink, "Examining configfile '%s' ...\n", path);
}

void read_config_lines(std::FILE* file, Config& config, ReadState& state, core::MessageSink& sink) {
    char piece[max_line_length + 1];
    // fgets stores at most 255 characters and the NUL, so a 300-character line arrives as two
    // pieces, joined through the shared ReadState.
    while (std::fgets(piece, sizeof piece, file) != nullptr)
        parse_config_piece(config, state, piece, sink);
}

namespace {

std::FILE* open_regular_file(const char* path) {
    struct stat info;
    // On Linux fopen can open a directory for reading and only the reads fail, which would look
    // like an empty file.
    if (path == nullptr || ::stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return nullptr;
    return std::fopen(path, "r");
}

} // namespace

bool read_config_file(Config& config, const ReadRequest& request, core::MessageSink& sink,
                      ConfigHost& host) {
    config = Config{};
    // The %s conversions below need a string, so a null path is replaced first.
    const char* path = request.path == nullptr ? "" : request.path;
    char build[32];
    format_build_text(build, sizeof build);
    print_config_header(path, request.now, build, sink);

    std::FILE* file = open_regular_file(path);
    if (file == nullptr) {
        report(sink, "ERROR: Could not open configfile '%s' for read!\n", path);
        return false;
    }
    ReadState state;
    read_config_lines(file, config, state, sink);
    std::fclose(file);

    CheckInputs inputs;
    inputs.log_port = request.log_port;
    inputs.start_directory = request.start_directory;
    inputs.now = request.now;
    return check_config(config, inputs, sink, host);
}

} // namespace stelor::config
