// BaseDirectory, the root of all output of a night.
#pragma once

#include "common/core/message_sink.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_record.h"

namespace stelor::config {

// Appends one '/' to a directory text that does not end in one. Returns false when it does not
// fit into a text field.
bool end_with_slash(char* directory);

// Enters BaseDirectory (one trailing '/' removed), creating it when it is missing (one level) and
// entering it again, then goes back into the start directory. On success BaseDirectory becomes
// the absolute path of that directory ending in '/'. On failure, including an empty name, prints
// "ERROR: Cannot create/access the BaseDirectory '%s'!\n" and returns false. The start directory
// (config.start_directory) must already be set.
bool enter_base_directory(Config& config, ConfigHost& host, core::MessageSink& sink);

} // namespace stelor::config
