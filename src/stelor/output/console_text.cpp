/*
 * Decides from the locale variables whether a terminal takes UTF-8, and writes text to it with the
 * single degree byte converted when it does. The caller passes the decision on as a flag with each
 * write.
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
        // The test for the end of text keeps the comparison inside the string when only the start
        // of the word fits. The casts are needed because tolower is undefined for negative char
        // values.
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
    // The first non-empty value decides alone: LC_ALL=C gives false even when LANG names UTF-8.
    for (const char* candidate : {lc_all, lc_ctype, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            chosen = candidate;
            break;
        }
    }
    if (chosen == nullptr) return false;
    return contains_no_case(chosen, "utf-8") || contains_no_case(chosen, "utf8");
}

void write_console(std::FILE* console, const char* text, std::size_t len, bool utf8) {
    if (console == nullptr || text == nullptr) return;
    if (!utf8) {
        std::fwrite(text, 1, len, console);
        return;
    }
    // start marks the first byte not yet written. For "45", 0xF8, "N" the loop writes "45" and the
    // two-byte sign, and the call after it writes "N".
    std::size_t start = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (static_cast<unsigned char>(text[i]) != 0xF8) continue;
        std::fwrite(text + start, 1, i - start, console);
        std::fwrite("\xC2\xB0", 1, 2, console);
        start = i + 1;
    }
    std::fwrite(text + start, 1, len - start, console);
}

void write_console(std::FILE* console, const char* text, bool utf8) {
    if (text == nullptr) return;
    write_console(console, text, std::strlen(text), utf8);
}

} // namespace stelor::output
