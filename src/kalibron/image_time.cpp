/*
 * Turns two fixed text forms, a snapshot path and a written date and time, into an instant. Both
 * readers check length and separators first, then read the digit groups into a local value and
 * test its ranges. The caller's instant is written only on success and so survives a failure
 * unchanged.
 */
#include "kalibron/image_time.h"

#include <cstring>

namespace kalibron {
namespace {

// Takes exactly n digits, without sign or blank. On failure value holds the part read so far, so
// callers must not use it.
bool digits(const char* p, int n, int& value) {
    value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
    return days[month - 1];
}

// The month is tested before days_in_month uses it as an index; && stops in time.
bool valid(const Instant& t) {
    return t.year >= 1990 && t.year <= 2099 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= days_in_month(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
           t.minute < 60 && t.second >= 0 && t.second < 60;
}

} // namespace

bool instant_from_image_path(const char* path, Instant& instant) {
    const std::size_t n = std::strlen(path);
    // "YYYYMMDD/hhmmssff.bmp": 8 + 1 + 12 characters at the end.
    if (n < 21 || std::strcmp(path + n - 4, ".bmp") != 0 || path[n - 13] != '/') return false;
    // In a longer path the folder name must be exactly eight characters, so "x20240105/" is
    // refused.
    if (n > 21 && path[n - 22] != '/') return false;
    const char* folder = path + n - 21;
    const char* name = path + n - 12;
    Instant t;
    int frames = 0;
    // The last two digits must be there, but their value is not used.
    if (!digits(folder, 4, t.year) || !digits(folder + 4, 2, t.month) ||
        !digits(folder + 6, 2, t.day) || !digits(name, 2, t.hour) ||
        !digits(name + 2, 2, t.minute) || !digits(name + 4, 2, t.second) ||
        !digits(name + 6, 2, frames))
        return false;
    if (!valid(t)) return false;
    // "20241231/01153000.bmp" gives 2025-01-01 01:15:30, while hour 23 in the same folder stays on
    // December 31.
    if (t.hour < 12) {
        // After midnight: the day after the night's date.
        if (++t.day > days_in_month(t.year, t.month)) {
            t.day = 1;
            if (++t.month > 12) t.month = 1, ++t.year;
        }
        // The step over midnight can leave the range: the night of 2099-12-31 would end in 2100.
        if (!valid(t)) return false;
    }
    instant = t;
    return true;
}

bool parse_instant(const char* text, Instant& instant) {
    if (std::strlen(text) != 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
        return false;
    Instant t;
    if (!digits(text, 4, t.year) || !digits(text + 5, 2, t.month) || !digits(text + 8, 2, t.day) ||
        !digits(text + 11, 2, t.hour) || !digits(text + 14, 2, t.minute) ||
        !digits(text + 17, 2, t.second) || !valid(t))
        return false;
    instant = t;
    return true;
}

} // namespace kalibron
