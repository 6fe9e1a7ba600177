// The line syntax of the configuration file: which key a line sets, how its value is read and
// checked, and the warnings for repeated keys and bad values. Works on text only; the file is
// read by config_reader.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"
#include "stelor/config/config_record.h"

namespace stelor::config {

// Longest line of the file; longer lines are read in pieces of this length.
constexpr std::size_t max_line_length = 255;

// What the parser remembers between lines.
struct ReadState {
    static constexpr int max_keys = 128;
    bool seen[max_keys] = {}; // the key occurred on an earlier line
    int line_number = 0;      // number of the current line, counted from 1
    bool in_line = false;     // the previous piece did not end its line
};

// Offers one line (a piece of at most 255 characters, as read; a final line feed ends the line)
// to every key. A piece that continues a longer line keeps that line's number. Warnings go to
// the sink: "WARNING: Reconfiguration of '%s' (line %i)!\n", "WARNING: Ignoring incorrect value
// for '%s' (line %i)!\n" with its expected-value line, and the one for the "half" resolution.
void parse_config_piece(Config& config, ReadState& state, const char* piece,
                        core::MessageSink& sink);

// Splits a whole text into pieces the way the file is read (up to and including a line feed, at
// most 255 characters each; a NUL byte ends the piece's text) and parses each.
void parse_config_text(Config& config, ReadState& state, const char* text, std::size_t len,
                       core::MessageSink& sink);

// Reads a C integer constant (optional sign; 0 octal, 0x hexadecimal) that makes up the whole
// word. Returns false for anything else or a value beyond 32 bits.
bool parse_c_integer(const char* word, int& value);

// True for a valid date: 1951 <= year <= 2050, 1 <= month <= 12 and the day within the month
// (29 February in years divisible by 4).
bool valid_date(int day, int month, int year);

} // namespace stelor::config
