// Console and log text: the degree byte 0xF8 of the system's texts written as a UTF-8 degree sign
// on a UTF-8 terminal and in a UTF-8 log. Other files and the ports always keep the byte.
#pragma once

#include <cstddef>
#include <cstdio>

namespace stelor::output {

// True when the terminal's locale names UTF-8: the first non-empty of LC_ALL, LC_CTYPE and LANG
// (in that order, as the C library chooses the character type) contains "UTF-8" or "utf8" in any
// case. Any argument may be null.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// Writes len bytes of text to the stream; with utf8 every byte 0xF8 becomes "°" (0xC2 0xB0).
// True when every byte was written.
bool write_encoded(std::FILE* stream, const char* text, std::size_t len, bool utf8);

// Writes len bytes of text to the console stream as write_encoded. Write failures are ignored.
void write_console(std::FILE* console, const char* text, std::size_t len, bool utf8);

// The same for a NUL-terminated text.
void write_console(std::FILE* console, const char* text, bool utf8);

} // namespace stelor::output
