// Word scanning of the tool's text files: whitespace-separated words taken as views of the text
// (never copied into fixed buffers), and numbers that must make up a whole word.
#pragma once

#include <string_view>

namespace kalibron {

// Hands out the whitespace-separated words of a text one after the other.
class WordCursor {
  public:
    explicit WordCursor(std::string_view text) : text_(text) {}

    // The next word, or an empty view at the end of the text.
    std::string_view next();

    // True when no word is left.
    bool at_end();

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The whole word as a finite decimal number (the C library's reading); false otherwise.
bool parse_float(std::string_view word, double& value);

// The whole word as a decimal integer within the range of int; false otherwise.
bool parse_int(std::string_view word, long& value);

} // namespace kalibron
