// The night's efficiency file "%04i%02i%02i.eff" beside the limiting magnitude history: one line
// per minute with the synthetic meteors resolved in it, and the night's line at the end
// (docs/self-test.md).
#pragma once

#include <cstdio>

#include "common/core/message_sink.h"
#include "stelor/selftest/efficiency.h"

namespace stelor::selftest {

struct EfficiencyFile {
    std::FILE* file = nullptr;
    char path[600] = {};
};

// Creates (or, when it exists and is not empty, appends to) the file after the night date in
// `directory` (ending in '/'). Logs "Creating self test efficiency file '%s' ... " and "ok!\n", or
// "\nERROR: Could not open efficiency file '%s' for write!\n" and false. A new file gets the
// header: "Date: %s\n" and the column line.
bool create_efficiency_file(EfficiencyFile& file, const char* directory, int year, int month,
                            int day, const char* date_dotted, core::MessageSink& sink);

// Appends one line (format_efficiency_line) and flushes; false when the file is not open, the
// line does not fit or the write fails.
bool append_efficiency_line(EfficiencyFile& file, int hour, int minute, const char* label, float lm,
                            bool have_limit, float limit, const EfficiencyCounts& counts);

// Closes the file; false when the last write failed.
bool close_efficiency_file(EfficiencyFile& file);

} // namespace stelor::selftest
