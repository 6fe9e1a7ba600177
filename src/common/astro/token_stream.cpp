/*
 * Splits text into tokens and converts them strictly. Tokens are views into the caller's text,
 * which must outlive them; the parsers copy each one into a terminated buffer for the C conversion
 * functions and leave the output value untouched on failure.
 */
#include "common/astro/token_stream.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace astro {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Copies a token into a terminated buffer; false when it does not fit.
bool copy_token(std::string_view token, char (&buffer)[64]) {
    if (token.empty() || token.size() >= sizeof buffer) return false;
    // An embedded NUL would end the digit check early, letting "12" followed by NUL and junk pass
    // as 12.
    if (std::memchr(token.data(), '\0', token.size()) != nullptr) return false;
    std::memcpy(buffer, token.data(), token.size());
    buffer[token.size()] = '\0';
    return true;
}

} // namespace

std::string_view TokenStream::next() {
    while (position_ < text_.size() && is_space(text_[position_])) ++position_;
    const std::size_t start = position_;
    while (position_ < text_.size() && !is_space(text_[position_])) ++position_;
    return text_.substr(start, position_ - start);
}

bool parse_integer(std::string_view token, long& value) {
    char buffer[64];
    if (!copy_token(token, buffer)) return false;
    std::size_t i = (buffer[0] == '+' || buffer[0] == '-') ? 1 : 0;
    // Rejects a lone sign.
    if (buffer[i] == '\0') return false;
    for (; buffer[i] != '\0'; ++i)
        if (buffer[i] < '0' || buffer[i] > '9') return false;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long v = std::strtol(buffer, nullptr, 10);
    if (errno == ERANGE) return false;
    value = v;
    return true;
}

bool parse_float(std::string_view token, float& value) {
    char buffer[64];
    if (!copy_token(token, buffer)) return false;
    char* end = nullptr;
    const float v = std::strtof(buffer, &end);
    // Rejects trailing characters as in "1.5x", and also "inf", "nan" and overflow such as 1e39.
    if (end != buffer + token.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

} // namespace astro
