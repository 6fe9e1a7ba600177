// Whitespace-separated tokens of a text held in memory, with strict number conversion: a token is
// a number only when all of it is one.
#pragma once

#include <cstddef>
#include <string_view>

namespace astro {

class TokenStream {
  public:
    explicit TokenStream(std::string_view text) : text_(text) {}

    // The next token, or an empty one at the end of the text.
    std::string_view next();

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// A decimal integer with an optional sign, within the range of long.
bool parse_integer(std::string_view token, long& value);

// A finite floating-point number.
bool parse_float(std::string_view token, float& value);

} // namespace astro
