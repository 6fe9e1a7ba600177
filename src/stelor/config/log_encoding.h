// The text encoding of the log and the console messages, known before the configuration's
// summary is written: the LogEncoding key read ahead from the configuration file.
#pragma once

namespace stelor::config {

// The LogEncoding of the configuration file at path (log_encoding_utf8 or log_encoding_cp437) as
// the reading proper will find it: its last LogEncoding line decides, UTF-8 when that line's
// value is wrong, when there is none or the file cannot be read. Says nothing; the reading proper
// reports the file's faults.
int log_encoding_of_file(const char* path);

} // namespace stelor::config
