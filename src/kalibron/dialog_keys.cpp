/*
 * Each function turns a key into a step, applies it to the caller's value and brings the result
 * back into range. The functions keep no state, so a dialog can call them in a loop and use the
 * return value to decide whether to redraw. A foreign key returns false before the value is
 * touched.
 */
#include "kalibron/dialog_keys.h"

#include <algorithm>

#include "common/core/civil_time.h"
#include "common/platform/key_codes.h"

namespace kalibron {

using namespace platform;

bool site_key(int key, int count, int& position) {
    int step = 0;
    switch (key) {
    case key_down:
        step = 1;
        break;
    case key_up:
        step = -1;
        break;
    case '2':
        step = 5;
        break;
    case '8':
        step = -5;
        break;
    default:
        return false;
    }
    // With an empty list the key still counts as a move, but the position stays and the division
    // by zero below is avoided.
    if (count <= 0) return true;
    // % keeps the sign of a negative number, hence the added count: position 2, step -5 and count
    // 8 give -3, then 5.
    position = ((position + step) % count + count) % count;
    return true;
}

bool date_key(int key, Instant& t) {
    switch (key) {
    case 'y':
        ++t.year;
        break;
    case 'Y':
        --t.year;
        break;
    case 'm':
        ++t.month;
        break;
    case 'M':
        --t.month;
        break;
    case 'd':
        ++t.day;
        break;
    case 'D':
        --t.day;
        break;
    case 'h':
        ++t.hour;
        break;
    case 'H':
        --t.hour;
        break;
    case 'i':
        ++t.minute;
        break;
    case 'I':
        --t.minute;
        break;
    case 's':
        ++t.second;
        break;
    case 'S':
        --t.second;
        break;
    default:
        return false;
    }
    // Year and month are settled before the day, because the month's length depends on both.
    t.year = std::clamp(t.year, first_reference_year, last_reference_year);
    if (t.month < 1) t.month = 12;
    if (t.month > 12) t.month = 1;
    const int length = core::month_length(t.month, t.year);
    if (t.day < 1) t.day = length;
    // This also catches a day that no longer fits after a month or year key: January 31 with 'm'
    // becomes February 1, not the last of February.
    if (t.day > length) t.day = 1;
    // One key changes a field by one at most, so adding a single period is enough: -1 becomes 23
    // and 24 becomes 0.
    t.hour = (t.hour + 24) % 24;
    t.minute = (t.minute + 60) % 60;
    t.second = (t.second + 60) % 60;
    return true;
}

bool plate_centre_key(int key, PlateCircle& c) {
    int dx = 0, dy = 0, dr = 0, step = 1;
    switch (key) {
    case '4':
        // The digit cases set only the tenfold step and fall into the cursor key's case for the
        // direction. Diagonal keys move by the full step along both axes.
        step = 10;
        [[fallthrough]];
    case key_left:
        dx = -1;
        break;
    case '6':
        step = 10;
        [[fallthrough]];
    case key_right:
        dx = 1;
        break;
    case '8':
        step = 10;
        [[fallthrough]];
    case key_up:
        dy = -1;
        break;
    case '2':
        step = 10;
        [[fallthrough]];
    case key_down:
        dy = 1;
        break;
    case '7':
        step = 10;
        [[fallthrough]];
    case key_home:
        dx = -1;
        dy = -1;
        break;
    case '9':
        step = 10;
        [[fallthrough]];
    case key_page_up:
        dx = 1;
        dy = -1;
        break;
    case '1':
        step = 10;
        [[fallthrough]];
    case key_end:
        dx = -1;
        dy = 1;
        break;
    case '3':
        step = 10;
        [[fallthrough]];
    case key_page_down:
        dx = 1;
        dy = 1;
        break;
    case key_plus:
        dr = 1;
        break;
    case key_minus:
        dr = -1;
        break;
    case key_shift_plus:
        dr = 10;
        break;
    case key_shift_minus:
        dr = -10;
        break;
    default:
        return false;
    }
    c.x_px += static_cast<float>(dx * step);
    c.y_px += static_cast<float>(dy * step);
    if (dr > 0) c.radius_px += static_cast<float>(dr);
    // Only shrinking is limited: a radius of 15 less 10 stops at 10. Growing has no upper limit
    // here, and the centre none at all.
    if (dr < 0) c.radius_px = std::max(c.radius_px + static_cast<float>(dr), 10.0f);
    return true;
}

bool threshold_key(int key, int& noise) {
    switch (key) {
    case key_plus:
        // A lower noise level lets more pixels count as stars, so + shows more of them. From 6,
        // Shift and + stops at 0.
        noise = std::max(noise - 1, 0);
        return true;
    case key_minus:
        noise = std::min(noise + 1, 254);
        return true;
    case key_shift_plus:
        noise = std::max(noise - 10, 0);
        return true;
    case key_shift_minus:
        noise = std::min(noise + 10, 254);
        return true;
    default:
        return false;
    }
}

} // namespace kalibron
