/*
 * Derives the build text from __DATE__, so it tells when this source file was compiled, not when
 * the program was linked.
 */
#include "stelor/config/program_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stelor::config {

bool parse_build_date(const char* date, int& year, int& month, int& day) {
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (date == nullptr || std::strlen(date) < 11) return false;
    month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(date, months + 3 * m, 3) == 0) month = m + 1;
    if (month == 0) return false;
    // __DATE__ pads a one-digit day with a blank, as in "Dec  8 2026"; atoi skips it, and the
    // columns stay fixed.
    day = std::atoi(date + 4);
    year = std::atoi(date + 7);
    return day >= 1 && day <= 31 && year > 0;
}

void format_build_text(char* text, std::size_t size) {
    int year = 0;
    int month = 0;
    int day = 0;
    // A failed parse may leave some values set, so all three are cleared.
    if (!parse_build_date(__DATE__, year, month, day)) year = month = day = 0;
    std::snprintf(text, size, "%04i/%02i/%02i W32", year, month, day);
}

} // namespace stelor::config
