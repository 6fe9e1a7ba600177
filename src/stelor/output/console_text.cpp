/*
 * Writes text in which the byte 0xF8 stands for the degree sign to a stream, replacing that byte
 * with its UTF-8 form on request. Whether a locale calls for UTF-8 is decided separately from its
 * environment-style names, and the caller passes the answer on as a flag.
 */
#include "stelor/output/console_text.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace stelor::output {

namespace {

bool contains_no_case(const char* text, const char* word) {
    const std::size_t n = std::strlen(word);
    for (const char* p = text; *p != '\0'; ++p) {
        std::size_t i = 0;
        // The check for the terminator keeps the comparison inside text when word is longer than
        // what remains.
        while (i < n && p[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[i])) ==
                   std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == n) return true;
    }
    return false;
}

} // namespace

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* chosen = nullptr;
    // The first non-empty value decides alone: "C" in lc_ctype gives false even if lang names
    // UTF-8.
    for (const char* candidate : {lc_all, lc_ctype, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            chosen = candidate;
            break;
        }
    }
    if (chosen == nullptr) return false;
    return contains_no_case(chosen, "utf-8") || contains_no_case(chosen, "utf8");
}

bool write_encoded(std::FILE* stream, const char* text, std::size_t len, bool utf8) {
    if (stream == nullptr || text == nullptr) return false;
    if (!utf8) return std::fwrite(text, 1, len, stream) == len;
    bool written = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (static_cast<unsigned char>(text[i]) != 0xF8) continue;
        // The write stands before "&& written", so later pieces are still attempted after a
        // failure while the result stays false.
        written = std::fwrite(text + start, 1, i - start, stream) == i - start && written;
        written = std::fwrite("\xC2\xB0", 1, 2, stream) == 2 && written;
        start = i + 1;
    }
    // Writes the tail after the last replaced byte, or the whole text if there was none.
    return std::fwrite(text + start, 1, len - start, stream) == len - start && written;
}

void write_console(std::FILE* console, const char* text, std::size_t len, bool utf8) {
    write_encoded(console, text, len, utf8);
}

void write_console(std::FILE* console, const char* text, bool utf8) {
    if (text == nullptr) return;
    write_console(console, text, std::strlen(text), utf8);
}

} // namespace stelor::output
