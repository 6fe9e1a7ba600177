// The detection program's version and build text, as shown in its log header and usage text.
#pragma once

#include <cstddef>

namespace stelor::config {

constexpr const char* program_version = "5.1";

// Formats the build text "%04i/%02i/%02i W32" from the build date of the program into text.
void format_build_text(char* text, std::size_t size);

// Turns a compiler date text such as "Dec 18 2026" into year, month and day; false if malformed.
bool parse_build_date(const char* date, int& year, int& month, int& day);

} // namespace stelor::config
