// Checking the configuration record after reading: missing keys, cross checks, the ports, the
// ping mask, BaseDirectory and the derived fields; ends with the parameter summary.
#pragma once

#include "common/core/message_sink.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_record.h"

namespace stelor::config {

struct CheckInputs {
    int log_port = 0;                      // port of the log output: 0 none, 1 COM1, 2 COM2
    const char* start_directory = nullptr; // working directory at program start; null: current
    LocalDateTime now;                     // local date and time of the program start
};

// Runs the checks in their fixed order; the first failing check reports its "ERROR: ..." message
// through the sink and makes the function return false (the caller takes the fatal exit). On
// success the derived fields are filled, the parameter summary and "\nconfigfile ok!\n\n" are
// printed and the function returns true.
bool check_config(Config& config, const CheckInputs& inputs, core::MessageSink& sink,
                  ConfigHost& host);

// Reports the first missing key in the fixed order of the check with
// "ERROR: Missing valid entry '%s' in configfile!\n" and returns false; true when none is missing.
// AutoConfiguration must have been checked and applied before.
bool check_missing_keys(const Config& config, core::MessageSink& sink);

// The values AutoConfiguration = yes sets over those of the file.
void apply_auto_configuration(Config& config);

} // namespace stelor::config
