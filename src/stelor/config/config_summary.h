// The parameter summary printed after a successful check.
#pragma once

#include "common/core/message_sink.h"
#include "stelor/config/config_record.h"

namespace stelor::config {

// Prints "\nStelor Parameters\n", "=================\n" and one line per setting: the key name
// filled up with dots to 25 characters, ": ", the value and "\n". Yes/no values print as "yes" or
// "no", coded values by their names, degrees with a blank and the byte 0xF8. The keys of the
// Linux station close the list.
void print_summary(const Config& config, core::MessageSink& sink);

// Formats one summary line into text (at most 259 characters and the NUL).
void format_summary_line(char* text, const char* name, const char* value);

} // namespace stelor::config
