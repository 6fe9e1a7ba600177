// The limiting magnitude history: a text file in the night's directory with one line per minute
// (effective time, star detection threshold, star counts, limiting magnitude, effective
// collection area), open through the night.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/core/message_sink.h"

namespace stelor::detect {

struct LmHistoryFile {
    std::FILE* file = nullptr;
    char path[600] = {};
    bool appending = false; // an existing file of the night goes on; no second header
};

// Start-up: the file "%04i%02i%02i.mag" after the night date in `directory` (ending in '/').
// Logs "Creating limiting magnitude history file '%s' ... " (the name); a file that exists and is
// not empty is opened for appending, any other is created; "ok!\n", or on failure "\nERROR: Could
// not open lm history file '%s' for write!\n" and false.
bool create_lm_history(LmHistoryFile& history, const char* directory, int year, int month, int day,
                       core::MessageSink& sink);

// The header of a new file: "Date: %s\n" with the date text ("%02i.%02i.%04i") and the column
// line. Nothing for a file that is appended to, or one that is not open.
bool write_lm_header(LmHistoryFile& history, const char* date_dotted);

// One minute of the history.
struct LmMinuteLine {
    int hour = 0;
    int minute = 0;
    float teff_min = 0; // rounded to a thousandth
    int noise_level = 0;
    int detected = 0;     // #DS
    float faintest = 0;   // RLM, the faintest listed catalog magnitude
    int listed = 0;       // #RS
    int matched = 0;      // #IS
    float lm_rounded = 0; // LM rounded to a hundredth
    double eca_km2h = 0;  // effective collection area of the minute
};

// Formats "%02i:%02i %5.3f %2i %3i %.1f %3i %3i %4.2f %5.1f\n"; false when it does not fit.
bool format_lm_line(const LmMinuteLine& line, char* text, std::size_t size);

// Appends the line; false when the file is not open or the write fails.
bool append_lm_line(LmHistoryFile& history, const LmMinuteLine& line);

// Flushes, closes and reopens the file for appending (after a saved meteor); false when it cannot
// be reopened, and then it stays closed.
bool reopen_lm_history(LmHistoryFile& history);

// Closes the file (shut-down).
void close_lm_history(LmHistoryFile& history);

} // namespace stelor::detect
