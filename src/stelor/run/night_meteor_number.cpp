/*
 * Finds the highest meteor number already used in a folder by taking the larger of two independent
 * scans, the first column of meteors.csv and the names of the directory's entries. Either source
 * may be missing or unreadable; it then counts as 0 and the other decides. Files are judged by
 * name alone and never opened, except the CSV.
 */
#include "stelor/run/night_meteor_number.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stelor::run {

namespace {

// Numbers above this are no meteor numbers of one night.
constexpr long max_number = 999999;

bool ends_with(const char* text, const char* tail) {
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    // The length test comes first, so that text + n - m cannot point before the start of a shorter
    // text.
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// The number of a meteor file name ("me012.inf", "me012_1.bmp", "me012_03.bmp"), else 0.
long number_of_name(const char* name) {
    if (std::strncmp(name, "me", 2) != 0 || !(ends_with(name, ".inf") || ends_with(name, ".bmp")))
        return 0;
    const char* digits = name + 2;
    const std::size_t n = std::strspn(digits, "0123456789");
    // At most six digits keeps the value within max_number; "me012_03.bmp" stops at the underscore
    // and gives 12.
    if (n == 0 || n > 6 || (digits[n] != '.' && digits[n] != '_')) return 0;
    return std::strtol(digits, nullptr, 10);
}

// The highest value of the first column of the rows of meteors.csv (the header has none).
long highest_listed(const char* folder) {
    char path[600];
    if (std::snprintf(path, sizeof path, "%smeteors.csv", folder) >= static_cast<int>(sizeof path))
        return 0;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    long highest = 0;
    char line[1024];
    bool line_start = true;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // A row longer than the buffer arrives in pieces; only a piece that follows a newline may
        // be read as a number column.
        const bool whole = std::strchr(line, '\n') != nullptr;
        if (line_start) {
            const std::size_t n = std::strspn(line, "0123456789");
            if (n > 0 && n <= 6 && line[n] == ',') {
                const long number = std::strtol(line, nullptr, 10);
                if (number > highest) highest = number;
            }
        }
        line_start = whole;
    }
    std::fclose(f);
    return highest;
}

} // namespace

int highest_meteor_number(const char* folder) {
    long highest = highest_listed(folder);
    DIR* dir = opendir(folder[0] != '\0' ? folder : ".");
    if (dir != nullptr) {
        while (const dirent* entry = readdir(dir)) {
            const long number = number_of_name(entry->d_name);
            if (number > highest) highest = number;
        }
        closedir(dir);
    }
    return static_cast<int>(highest > max_number ? max_number : highest);
}

} // namespace stelor::run
