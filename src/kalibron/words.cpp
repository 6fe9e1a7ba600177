/*
 * Splits text into words and converts whole words to numbers. Views are not terminated, so
 * number_text first copies a word into a small buffer for the C library; the parsed value is
 * written only on success.
 */
#include "kalibron/words.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kalibron {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Copies a word into a terminated buffer; false when it is empty or too long to be a number.
bool number_text(std::string_view word, char (&buffer)[64]) {
    // The terminator needs one place, so 63 characters is the longest number accepted.
    if (word.empty() || word.size() >= sizeof buffer) return false;
    std::memcpy(buffer, word.data(), word.size());
    buffer[word.size()] = '\0';
    return true;
}

} // namespace

std::string_view WordCursor::next() {
    while (position_ < text_.size() && is_space(text_[position_])) ++position_;
    const std::size_t start = position_;
    while (position_ < text_.size() && !is_space(text_[position_])) ++position_;
    return text_.substr(start, position_ - start);
}

bool WordCursor::at_end() {
    while (position_ < text_.size() && is_space(text_[position_])) ++position_;
    return position_ >= text_.size();
}

bool parse_float(std::string_view word, double& value) {
    char buffer[64];
    if (!number_text(word, buffer)) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(buffer, &end);
    // `end` short of the word's end means trailing characters, as in "1.5x". strtod also reads
    // "inf" and "nan", which isfinite turns away; errno was cleared because the library never
    // resets it.
    if (end != buffer + word.size() || errno == ERANGE || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parse_int(std::string_view word, long& value) {
    char buffer[64];
    if (!number_text(word, buffer)) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(buffer, &end, 10);
    // long is wider than int on 64-bit Linux, so ERANGE alone would let 3000000000 through.
    if (end != buffer + word.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = v;
    return true;
}

} // namespace kalibron
